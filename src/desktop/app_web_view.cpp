#include "desktop/app_web_view.hpp"

#include <filesystem>
#include <string>
#include <utility>

#include "desktop/gobject_ptr.hpp"
#include "desktop/page_origin.hpp"
#include "desktop/page_scheme.hpp"
#include "util/data_dir.hpp"

namespace vlz::desktop {
namespace {

// The page's storage and the view's cache live beside the program's own files and survive a restart
// of the program.
GObjectPtr<WebKitWebContext> create_web_context(const WindowAssetTable& assets) {
  const std::string data = (util::data_dir() / "vl-zaderivezu" / "webview").string();
  const std::string cache = (std::filesystem::path(g_get_user_cache_dir()) / "vl-zaderivezu" / "webview").string();
  GObjectPtr<WebKitWebsiteDataManager> storage(webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
  GObjectPtr<WebKitWebContext> context(webkit_web_context_new_with_website_data_manager(storage.get()));
  register_page_scheme(context.get(), assets);
  return context;
}

// Only the window's own pages may be shown: a link, a redirect, a script or a file dropped on the
// view that leads elsewhere is ignored, and no page opens a second window.
gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (uri != nullptr && stays_in_window(uri)) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

AppWebView create_app_web_view(const WindowAssetTable& assets, IpcBridge& bridge, const CompositingChoice& compositing) {
  auto context = create_web_context(assets);
  GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  bridge.attach(content.get());
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), "user-content-manager", content.get(), nullptr));
  if (!compositing.gpu) {
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  g_signal_connect(view, "decide-policy", G_CALLBACK(&decide_policy), nullptr);
  webkit_web_view_load_uri(view, start_page_url().c_str());
  return {std::move(context), view};
}

}  // namespace vlz::desktop
