#pragma once
// How the window's web view draws on this machine (compositing_choice.hpp): from its GL and the
// forcing variable, with the choice and its reason logged at INFO and an unusable value of the
// variable at WARN. Main thread, before the web view is made.
#include "desktop/compositing_choice.hpp"

namespace vlz::desktop {

CompositingChoice choose_window_compositing();

}  // namespace vlz::desktop
