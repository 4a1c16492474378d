#pragma once
// The application context: the fixed configuration, the default icon, the capability grant and the
// embedded front end.

#include <span>

#include "mirel_desktop/context.h"

namespace tarno_lib {

inline constexpr const char* kAppVersion = "1.3.1";

// The embedded front end (generated at build time).
std::span<const mirel_desktop::AssetEntry> embedded_assets();

mirel_desktop::CapabilityGrant capability_grant();
// The 32 x 32 RGBA logo mark on a rounded #0e0e0f square.
mirel_desktop::Icon default_icon();
// The policy sent with every served page: the app scheme, the loopback preview socket and data: pictures.
std::string content_security_policy();

mirel_desktop::Context app_context();

}  // namespace tarno_lib
