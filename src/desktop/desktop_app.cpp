#include "desktop/desktop_app.hpp"

#include <glib-unix.h>
#include <signal.h>

#include <string>
#include <utility>

#include "desktop/main_window.hpp"
#include "desktop/window_compositing.hpp"
#include "log/log.hpp"

namespace vlz::desktop {
namespace {

// SIGTERM and SIGINT end the process at once again, as they do without a handler.
void end_process_on_signals() {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  for (const int quit : {SIGTERM, SIGINT}) sigaction(quit, &default_action, nullptr);
}

}  // namespace

DesktopApp::DesktopApp(AppContext context, std::function<void()> setup_hook, WindowServices services,
                       std::function<void()> at_end)
    : context_(std::move(context)),
      setup_hook_(std::move(setup_hook)),
      at_end_(std::move(at_end)),
      bridge_(std::move(services)) {}

Result<std::unique_ptr<DesktopApp>> DesktopApp::build(AppContext context, std::function<void()> setup_hook,
                                                      WindowServices services, std::function<void()> at_end) {
  // GTK would print a warning and end the process itself when the loop starts; asking here turns
  // a missing display into an error the caller reports.
  if (gtk_init_check(nullptr, nullptr) == FALSE) {
    const char* display = gdk_get_display_arg_name();
    return fail("cannot open display" + (display != nullptr ? ": " + std::string(display) : std::string()));
  }
  const std::string id(context.identity.app_identifier);
  if (g_application_id_is_valid(id.c_str()) == FALSE) return fail("invalid application identifier " + id);

  std::unique_ptr<DesktopApp> app(
      new DesktopApp(std::move(context), std::move(setup_hook), std::move(services), std::move(at_end)));
  // Not single-instance: every start is a process of its own with its own window.
  app->app_.reset(gtk_application_new(id.c_str(), G_APPLICATION_NON_UNIQUE));
  g_signal_connect(app->app_.get(), "activate", G_CALLBACK(&DesktopApp::on_activate), app.get());
  // A signal that comes before the loop runs is handled once it does.
  g_unix_signal_add(SIGTERM, &DesktopApp::on_sigterm, app.get());
  g_unix_signal_add(SIGINT, &DesktopApp::on_sigint, app.get());
  return app;
}

int DesktopApp::run() {
  const int status = g_application_run(G_APPLICATION(app_.get()), 0, nullptr);
  end_process_on_signals();
  if (auto at_end = std::exchange(at_end_, nullptr)) at_end();
  return status;
}

void DesktopApp::on_activate(GtkApplication* app, gpointer self) {
  auto& desktop = *static_cast<DesktopApp*>(self);
  if (desktop.window_ != nullptr) return;  // a non-unique application is activated once
  desktop.web_view_ = create_app_web_view(desktop.context_.assets, desktop.bridge_, choose_window_compositing());
  desktop.window_ = open_main_window(app, desktop.context_, GTK_WIDGET(desktop.web_view_->view));
  // The page's first call reaches the main loop only after the hook has returned.
  if (auto hook = std::exchange(desktop.setup_hook_, nullptr)) hook();
}

gboolean DesktopApp::on_sigterm(gpointer self) {
  static_cast<DesktopApp*>(self)->end_on_signal("SIGTERM");
  return G_SOURCE_CONTINUE;
}

gboolean DesktopApp::on_sigint(gpointer self) {
  static_cast<DesktopApp*>(self)->end_on_signal("SIGINT");
  return G_SOURCE_CONTINUE;
}

void DesktopApp::end_on_signal(std::string_view signal_name) {
  VLZ_INFO("vl_zaderivezu", "Signal received: closing", {"signal", signal_name});
  // Before the window goes: a display that goes away with the same signal ends the process the
  // moment the window next draws.
  end_process_on_signals();
  if (auto at_end = std::exchange(at_end_, nullptr)) at_end();
  g_application_quit(G_APPLICATION(app_.get()));
}

}  // namespace vlz::desktop
