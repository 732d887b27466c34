#pragma once
// The program's one window: title, inner size, minimum size and icon from the context, holding
// an empty web view. Main thread only.
#include <gtk/gtk.h>

#include "desktop/app_context.hpp"

namespace vlz::desktop {

// Creates the window for `app`, shows and focuses it. The application owns the window.
GtkWindow* open_main_window(GtkApplication* app, const AppContext& context);

}  // namespace vlz::desktop
