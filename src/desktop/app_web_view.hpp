#pragma once
// The web view that shows the application: its own web context with persistent storage, the page
// scheme over the window asset table, the command bridge, navigation kept inside the page scheme,
// GPU compositing or painting on the CPU as chosen, and the first page loading. Main thread only.
#include <webkit2/webkit2.h>

#include "desktop/compositing_choice.hpp"
#include "desktop/gobject_ptr.hpp"
#include "desktop/ipc_bridge.hpp"
#include "desktop/window_asset_table.hpp"

namespace vlz::desktop {

struct AppWebView {
  GObjectPtr<WebKitWebContext> context;  // kept for the life of the view
  WebKitWebView* view;                   // a floating widget for the window to take
};

// The bridge must outlive the view.
AppWebView create_app_web_view(const WindowAssetTable& assets, IpcBridge& bridge, const CompositingChoice& compositing);

}  // namespace vlz::desktop
