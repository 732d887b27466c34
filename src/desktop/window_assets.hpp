#pragma once
// The program's window asset table, generated from frontend/dist when the program is built.
// Immutable; any thread.
#include "desktop/window_asset_table.hpp"

namespace vlz::desktop {

WindowAssetTable window_assets();

}  // namespace vlz::desktop
