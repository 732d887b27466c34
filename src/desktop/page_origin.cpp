/*
 * Builds the window origin and start page from the scheme and host constants, and decides which
 * URIs belong to that origin.
 */
#include "desktop/page_origin.hpp"

#include "util/constants.hpp"

namespace vlz::desktop {

std::string page_origin() { return std::string(kPageScheme) + "://" + std::string(kPageHost); }

std::string start_page_url() { return page_origin() + "/index.html"; }

bool stays_in_window(std::string_view uri) {
  const std::string origin = page_origin();
  if (!uri.starts_with(origin)) return false;
  const std::string_view rest = uri.substr(origin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

}  // namespace vlz::desktop
