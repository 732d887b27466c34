#pragma once
// The program's one window: title, inner size, minimum size and icon from the context, around the
// view that shows the application. Main thread only.
#include <gtk/gtk.h>

#include "desktop/app_context.hpp"

namespace vlz::desktop {

// Creates the window for `app` around `content`, shows and focuses it. The application owns the
// window, the window its content.
GtkWindow* open_main_window(GtkApplication* app, const AppContext& context, GtkWidget* content);

}  // namespace vlz::desktop
