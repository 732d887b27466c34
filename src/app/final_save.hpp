#pragma once
// The last write of the settings, as the program ends (desktop_app.hpp says when). Main thread, once.
#include "state/app_state.hpp"

namespace vlz::app {

// Writes what the last changes left unsaved, at once, and lets no write start after it. A write
// that fails is said as an ERROR: the changes since the file's last write are lost.
void write_unsaved_settings(state::AppState& state);

}  // namespace vlz::app
