/*
 * Maps a path's extension to a media type. path_extension takes the text after the last dot of the
 * last '/'-separated component. content_type_for_path folds it to ASCII lower case in a fixed
 * buffer and binary-searches the sorted table. If there is no match, it falls back to
 * application/octet-stream.
 */
#include "http/content_type.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace vlz::http {
namespace {

// Sorted by extension, lower case, for the binary search.
constexpr std::array<std::pair<std::string_view, std::string_view>, 36> kMediaTypes{{
    {"avif", "image/avif"},
    {"bmp", "image/bmp"},
    {"css", "text/css"},
    {"csv", "text/csv"},
    {"gif", "image/gif"},
    {"gz", "application/gzip"},
    {"htm", "text/html"},
    {"html", "text/html"},
    {"ico", "image/x-icon"},
    {"jpeg", "image/jpeg"},
    {"jpg", "image/jpeg"},
    {"js", "text/javascript"},
    {"json", "application/json"},
    {"map", "application/json"},
    {"md", "text/markdown"},
    {"mjs", "text/javascript"},
    {"mp3", "audio/mpeg"},
    {"mp4", "video/mp4"},
    {"ogg", "audio/ogg"},
    {"otf", "font/otf"},
    {"pdf", "application/pdf"},
    {"png", "image/png"},
    {"svg", "image/svg+xml"},
    {"ttf", "font/ttf"},
    {"txt", "text/plain"},
    {"wasm", "application/wasm"},
    {"wav", "audio/wav"},
    {"webm", "video/webm"},
    {"webmanifest", "application/manifest+json"},
    {"webp", "image/webp"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"xhtml", "application/xhtml+xml"},
    {"xml", "text/xml"},
    {"yaml", "application/yaml"},
    {"zip", "application/zip"},
}};

constexpr bool sorted_by_extension() {
  for (std::size_t i = 1; i < kMediaTypes.size(); ++i) {
    if (!(kMediaTypes[i - 1].first < kMediaTypes[i].first)) return false;
  }
  return true;
}
// Checked at compile time, so an entry added out of order fails the build instead of making
// lower_bound miss entries.
static_assert(sorted_by_extension());

// Sizes the fold buffer, so it must stay at least the length of the longest extension in
// kMediaTypes.
constexpr std::size_t kLongestExtension = 11;  // "webmanifest"

}  // namespace

std::optional<std::string_view> path_extension(std::string_view path) {
  const auto slash = path.rfind('/');
  const std::string_view component = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = component.rfind('.');
  // A missing, leading or trailing dot gives no extension: ".gitignore" and "a." have none, and
  // "dir.x/readme" has none because only the last component counts. "a.tar.gz" gives "gz".
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == component.size()) return std::nullopt;
  return component.substr(dot + 1);
}

std::string_view content_type_for_path(std::string_view path) {
  constexpr std::string_view kDefault = "application/octet-stream";
  const auto extension = path_extension(path);
  // A longer extension cannot match any entry and would overrun the buffer, so it takes the
  // default before copying.
  if (!extension || extension->size() > kLongestExtension) return kDefault;

  std::array<char, kLongestExtension> folded{};
  std::transform(extension->begin(), extension->end(), folded.begin(),
                 [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
  const std::string_view key(folded.data(), extension->size());

  const auto it = std::lower_bound(kMediaTypes.begin(), kMediaTypes.end(), key,
                                   [](const auto& entry, std::string_view k) { return entry.first < k; });
  return (it != kMediaTypes.end() && it->first == key) ? it->second : kDefault;
}

}  // namespace vlz::http
