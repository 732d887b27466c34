#pragma once
// The GTK application: not single-instance, with the context's identity; at its first
// activation it opens the window with the application's page and runs the set-up hook once.
// Main thread only; other threads reach the GTK side through g_main_context_invoke.
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>

#include "desktop/app_context.hpp"
#include "desktop/app_web_view.hpp"
#include "desktop/gobject_ptr.hpp"
#include "desktop/ipc_bridge.hpp"
#include "util/result.hpp"

namespace vlz::desktop {

class DesktopApp {
 public:
  // Opens the display and creates the application. `services` answer the page's commands; the
  // set-up hook runs before the page can call any. Fails with a printable error, for example
  // when no display can be opened.
  static Result<std::unique_ptr<DesktopApp>> build(AppContext context, std::function<void()> setup_hook,
                                                   WindowServices services);

  DesktopApp(const DesktopApp&) = delete;
  DesktopApp& operator=(const DesktopApp&) = delete;

  // Runs the event loop on the calling thread until the window is closed; the loop's exit code.
  int run();

 private:
  DesktopApp(AppContext context, std::function<void()> setup_hook, WindowServices services);
  static void on_activate(GtkApplication* app, gpointer self);

  AppContext context_;
  std::function<void()> setup_hook_;  // emptied once it has run
  IpcBridge bridge_;
  std::optional<AppWebView> web_view_;  // made at the first activation
  GObjectPtr<GtkApplication> app_;
  GtkWindow* window_ = nullptr;  // owned by app_
};

}  // namespace vlz::desktop
