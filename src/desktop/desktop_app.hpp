#pragma once
// The GTK application: not single-instance, with the context's identity; at its first
// activation it opens the window with the application's page and runs the set-up hook once. Its
// loop ends when the window is closed or SIGTERM or SIGINT comes.
// Main thread only; other threads reach the GTK side through g_main_context_invoke.
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "desktop/app_context.hpp"
#include "desktop/app_web_view.hpp"
#include "desktop/gobject_ptr.hpp"
#include "desktop/ipc_bridge.hpp"
#include "util/result.hpp"

namespace vlz::desktop {

class DesktopApp {
 public:
  // Opens the display and creates the application. `services` answer the page's commands; the
  // set-up hook runs before the page can call any. `at_end` runs once, on the main thread, as the
  // program ends: when SIGTERM or SIGINT comes, before the window is taken down, or else once the
  // loop has ended. Fails with a printable error, for example when no display can be opened.
  static Result<std::unique_ptr<DesktopApp>> build(AppContext context, std::function<void()> setup_hook,
                                                   WindowServices services, std::function<void()> at_end);

  DesktopApp(const DesktopApp&) = delete;
  DesktopApp& operator=(const DesktopApp&) = delete;

  // Runs the event loop on the calling thread until the window is closed or SIGTERM or SIGINT
  // comes, then `at_end` if the signal did not run it; the loop's exit code. From the signal, or
  // the loop's end, on, another SIGTERM or SIGINT ends the process at once, so that a last write
  // that hangs cannot hold it.
  int run();

 private:
  DesktopApp(AppContext context, std::function<void()> setup_hook, WindowServices services,
             std::function<void()> at_end);
  static void on_activate(GtkApplication* app, gpointer self);
  static gboolean on_sigterm(gpointer self);
  static gboolean on_sigint(gpointer self);
  void end_on_signal(std::string_view signal_name);

  AppContext context_;
  std::function<void()> setup_hook_;  // emptied once it has run
  std::function<void()> at_end_;      // emptied once it has run
  IpcBridge bridge_;
  std::optional<AppWebView> web_view_;  // made at the first activation
  GObjectPtr<GtkApplication> app_;
  GtkWindow* window_ = nullptr;  // owned by app_
};

}  // namespace vlz::desktop
