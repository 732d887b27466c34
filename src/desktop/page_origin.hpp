#pragma once
// The window's own origin: the page scheme with its host, and which addresses the window may show.
// Pure; any thread.
#include <string>
#include <string_view>

namespace vlz::desktop {

// "vlz://vlz.localhost"
std::string page_origin();

// The window's first page.
std::string start_page_url();

// True for an address of the window's own origin (followed by nothing, '/', '?' or '#') and for the
// empty documents a frame starts with; every other address stays out of the window.
bool stays_in_window(std::string_view uri);

}  // namespace vlz::desktop
