#pragma once
// How the window's page scheme answers a request from the window asset table. It differs from the
// LAN server's lookup: keys carry a leading '/', the path is percent-decoded, and a path that names
// no file is tried with ".html" and "/index.html" before the application's index.html. Pure; any
// thread.
#include <optional>
#include <string>
#include <string_view>

#include "desktop/window_asset_table.hpp"

namespace vlz::desktop {

struct PageResponse {
  std::string key;                                     // the key that was found, e.g. "/index.html"
  std::string body;                                    // the decompressed file
  std::string_view content_type;                       // from the key's extension
  std::optional<std::string> content_security_policy;  // HTML pages only
};

// `path` is the request URL's path, still percent-encoded. Nothing only when not even "/index.html"
// can be read.
std::optional<PageResponse> resolve_page_request(const WindowAssetTable& table, std::string_view path);

// The key that a request path asks for first: one trailing '/' removed, percent-escapes decoded
// (bytes that are not UTF-8 become U+FFFD), "" meaning "/index.html".
std::string page_key_for_path(std::string_view path);

}  // namespace vlz::desktop
