#include "desktop/desktop_app.hpp"

#include <string>
#include <utility>

#include "desktop/main_window.hpp"
#include "desktop/window_compositing.hpp"

namespace vlz::desktop {

DesktopApp::DesktopApp(AppContext context, std::function<void()> setup_hook, WindowServices services)
    : context_(std::move(context)), setup_hook_(std::move(setup_hook)), bridge_(std::move(services)) {}

Result<std::unique_ptr<DesktopApp>> DesktopApp::build(AppContext context, std::function<void()> setup_hook,
                                                      WindowServices services) {
  // GTK would print a warning and end the process itself when the loop starts; asking here turns
  // a missing display into an error the caller reports.
  if (gtk_init_check(nullptr, nullptr) == FALSE) {
    const char* display = gdk_get_display_arg_name();
    return fail("cannot open display" + (display != nullptr ? ": " + std::string(display) : std::string()));
  }
  const std::string id(context.identity.app_identifier);
  if (g_application_id_is_valid(id.c_str()) == FALSE) return fail("invalid application identifier " + id);

  std::unique_ptr<DesktopApp> app(new DesktopApp(std::move(context), std::move(setup_hook), std::move(services)));
  // Not single-instance: every start is a process of its own with its own window.
  app->app_.reset(gtk_application_new(id.c_str(), G_APPLICATION_NON_UNIQUE));
  g_signal_connect(app->app_.get(), "activate", G_CALLBACK(&DesktopApp::on_activate), app.get());
  return app;
}

int DesktopApp::run() { return g_application_run(G_APPLICATION(app_.get()), 0, nullptr); }

void DesktopApp::on_activate(GtkApplication* app, gpointer self) {
  auto& desktop = *static_cast<DesktopApp*>(self);
  if (desktop.window_ != nullptr) return;  // a non-unique application is activated once
  desktop.web_view_ = create_app_web_view(desktop.context_.assets, desktop.bridge_, choose_window_compositing());
  desktop.window_ = open_main_window(app, desktop.context_, GTK_WIDGET(desktop.web_view_->view));
  // The page's first call reaches the main loop only after the hook has returned.
  if (auto hook = std::exchange(desktop.setup_hook_, nullptr)) hook();
}

}  // namespace vlz::desktop
