/*
 * Maps a request path to a window asset. The path becomes a key, up to four candidate keys are
 * tried in order, and the first one that decompresses is returned. HTML pages also get a
 * content-security policy built from their script digests.
 */
#include "desktop/page_request.hpp"

#include "desktop/content_security_policy.hpp"
#include "http/content_type.hpp"
#include "http/percent_decode.hpp"
#include "util/unicode.hpp"

namespace vlz::desktop {
namespace {

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

std::string page_key_for_path(std::string_view path) {
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::string decoded = unicode::to_valid_utf8(http::percent_decode(path));
  if (decoded.empty()) return "/index.html";
  // The first byte is dropped, then exactly one '/' is put in front: "/about" stays "/about", and
  // "//x" becomes "/x".
  decoded.erase(0, 1);
  return decoded.starts_with('/') ? decoded : "/" + decoded;
}

std::optional<PageResponse> resolve_page_request(const WindowAssetTable& table, std::string_view path) {
  const std::string wanted = page_key_for_path(path);
  // For "/docs" the candidates are "/docs", "/docs.html", "/docs/index.html" and finally
  // "/index.html", so an unknown route still loads the application.
  for (std::string key : {wanted, wanted + ".html", wanted + "/index.html", std::string("/index.html")}) {
    auto body = lookup_window_asset(table, key);
    if (!body) continue;
    PageResponse response{.key = key,
                          .body = std::move(*body),
                          .content_type = http::content_type_for_path(key),
                          .content_security_policy = std::nullopt};
    if (ends_with(key, ".html")) {
      const auto digests = page_csp_digests(table, key);
      response.content_security_policy = page_csp_header(digests);
    }
    return response;
  }
  return std::nullopt;
}

}  // namespace vlz::desktop
