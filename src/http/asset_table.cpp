/*
 * Answers request targets from the sorted embedded table. resolve_asset strips leading slashes
 * from the request path and finds it by binary search through find_embedded_asset. It falls back
 * to index.html, and then to not found.
 */
#include "http/asset_table.hpp"

#include <algorithm>
#include <string>

#include "http/content_type.hpp"
#include "http/routes.hpp"

namespace vlz::http {
namespace {

const EmbeddedAsset* find_exact(AssetTable table, std::string_view path) {
  const auto it = std::lower_bound(table.begin(), table.end(), path,
                                   [](const EmbeddedAsset& entry, std::string_view p) { return entry.path < p; });
  return (it != table.end() && it->path == path) ? &*it : nullptr;
}

}  // namespace

const EmbeddedAsset* find_embedded_asset(AssetTable table, std::string_view path) {
  // Only a path that holds a backslash is copied; any other path is searched as it is.
  if (path.find('\\') == std::string_view::npos) return find_exact(table, path);
  std::string slashed(path);
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  return find_exact(table, slashed);
}

AssetAnswer resolve_asset(AssetTable table, std::string_view target) {
  std::string_view path = request_path(target);
  // Strips every leading slash: "//app.js" becomes "app.js", and a path made only of slashes
  // becomes empty and then index.html.
  path.remove_prefix(std::min(path.find_first_not_of('/'), path.size()));
  if (path.empty()) path = "index.html";

  if (const auto* asset = find_embedded_asset(table, path)) {
    return {AssetAnswer::Kind::File, asset, content_type_for_path(path)};
  }
  if (const auto* index = find_exact(table, "index.html")) {
    return {AssetAnswer::Kind::IndexHtml, index, "text/html"};
  }
  return {AssetAnswer::Kind::NotFound, nullptr, {}};
}

}  // namespace vlz::http
