#include "automation.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "gtk_runtime.h"
#include "mirel_platform/log.h"
#include "process_arguments.h"

namespace mirel_desktop {
namespace {

constexpr const char* kLogTarget = "mirel_desktop::runtime";

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer self) {
  // The driver starts on the main window's page; no other window is made for it. The program's
  // other windows are driven too: the driver reaches them through their window handles.
  WebWindow* main = static_cast<GtkRuntime*>(self)->web_window("main");
  if (!main || !main->view()) {
    MLOG_WARN(kLogTarget, "automation asked for a page before the main window exists");
    return nullptr;
  }
  return main->view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  auto* runtime = static_cast<GtkRuntime*>(self);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, runtime->context().config.product_name.c_str());
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), self);
  MLOG_WARN(kLogTarget, "the program's pages are driven by automation session {}",
            webkit_automation_session_get_id(session));
}

}  // namespace

bool automation_requested() {
  const auto& args = process_arguments();
  bool flag = args.size() > 1 && std::find(args.begin() + 1, args.end(), "--automation") != args.end();
  const char* server = std::getenv("WEBKIT_INSPECTOR_SERVER");
  return flag && server && std::string_view(server).starts_with("127.0.0.1:");
}

void enable_automation(WebKitWebContext* context, GtkRuntime& runtime) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &runtime);
}

}  // namespace mirel_desktop
