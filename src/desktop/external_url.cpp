/*
 * A plain prefix test on the address, plus the refusal text reported when that test fails.
 */
#include "desktop/external_url.hpp"

namespace vlz::desktop {

bool is_openable_url(std::string_view url) { return url.starts_with("https://") || url.starts_with("http://"); }

std::string refused_url_text(std::string_view url) { return "refusing to open non-http(s) URL: " + std::string(url); }

}  // namespace vlz::desktop
