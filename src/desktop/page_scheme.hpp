#pragma once
// The window's page scheme: answers every request of the window's pages from the window asset
// table, with the content-security policy on HTML pages. Main thread only (WebKit calls it there).
#include <webkit2/webkit2.h>

#include "desktop/window_asset_table.hpp"

namespace vlz::desktop {

// Registers the scheme on `context`; the table is copied (it only refers to static data).
void register_page_scheme(WebKitWebContext* context, const WindowAssetTable& table);

}  // namespace vlz::desktop
