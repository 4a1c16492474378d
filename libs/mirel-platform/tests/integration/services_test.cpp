// The test services are really usable from C++: the X server with the extensions capture and input
// need, PulseAudio with the system-audio monitor and the virtual microphone, and the secret store.

#include <algorithm>
#include <string>
#include <vector>

#include "mirel_testing/services.h"

// After the test framework: Xlib's macros would break its headers.
#include "mirel_platform/xlib.h"

#include <libsecret/secret.h>
#include <pulse/pulseaudio.h>

TEST(Services, XServerHasTheExtensionsCaptureAndInputNeed) {
  MIREL_REQUIRE_TEST_SERVICES();
  auto owner = mirel_platform::x11::open_display();
  ASSERT_TRUE(owner) << owner.error();
  Display* display = owner->get();
  for (const char* name : {"MIT-SHM", "DAMAGE", "XFIXES", "Composite", "RANDR", "RECORD", "XTEST"}) {
    int opcode = 0, event = 0, error = 0;
    EXPECT_TRUE(XQueryExtension(display, name, &opcode, &event, &error)) << name;
  }
  EXPECT_GE(DisplayWidth(display, DefaultScreen(display)), 1920);
}

namespace {

struct SourceList {
  pa_mainloop* loop = nullptr;
  std::vector<std::string> names;
  bool done = false;
  bool failed = false;
};

void on_source(pa_context*, const pa_source_info* info, int eol, void* raw) {
  auto* list = static_cast<SourceList*>(raw);
  if (eol) {
    list->done = true;
    return;
  }
  list->names.emplace_back(info->name);
}

void on_state(pa_context* context, void* raw) {
  auto* list = static_cast<SourceList*>(raw);
  switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
      pa_operation_unref(pa_context_get_source_info_list(context, on_source, list));
      break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
      list->failed = true;
      break;
    default:
      break;
  }
}

}  // namespace

TEST(Services, PulseAudioListsSystemAudioAndMicrophone) {
  MIREL_REQUIRE_TEST_SERVICES();
  SourceList list;
  list.loop = pa_mainloop_new();
  pa_context* context = pa_context_new(pa_mainloop_get_api(list.loop), "tarno-test");
  pa_context_set_state_callback(context, on_state, &list);
  ASSERT_GE(pa_context_connect(context, nullptr, PA_CONTEXT_NOFLAGS, nullptr), 0);
  for (int i = 0; i < 1000 && !list.done && !list.failed; ++i) pa_mainloop_iterate(list.loop, 1, nullptr);
  pa_context_disconnect(context);
  pa_context_unref(context);
  pa_mainloop_free(list.loop);
  ASSERT_TRUE(list.done);
  auto has = [&](const std::string& name) { return std::ranges::find(list.names, name) != list.names.end(); };
  EXPECT_TRUE(has("sysaudio.monitor"));
  EXPECT_TRUE(has("vmic"));
}

TEST(Services, SecretIsStoredAndReadBack) {
  MIREL_REQUIRE_TEST_SERVICES();
  static const SecretSchema schema = {
      "com.tarno.desktop.test",
      SECRET_SCHEMA_NONE,
      {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}}};
  GError* error = nullptr;
  ASSERT_TRUE(secret_password_store_sync(&schema, SECRET_COLLECTION_DEFAULT, "tarno test", "s3cr3t-value", nullptr,
                                         &error, "key", "services-test", nullptr))
      << (error ? error->message : "");
  gchar* value = secret_password_lookup_sync(&schema, nullptr, &error, "key", "services-test", nullptr);
  ASSERT_NE(value, nullptr) << (error ? error->message : "");
  EXPECT_STREQ(value, "s3cr3t-value");
  secret_password_free(value);
  EXPECT_TRUE(secret_password_clear_sync(&schema, nullptr, &error, "key", "services-test", nullptr));
}
