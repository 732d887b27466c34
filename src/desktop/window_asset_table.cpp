/*
 * Finds entries in the build-time asset table by binary search on their sorted keys. A file's
 * Brotli stream is decompressed into a buffer of its recorded size. For a page's policy, the
 * common script digests are joined with that page's own.
 */
#include "desktop/window_asset_table.hpp"

#include <brotli/decode.h>

#include <algorithm>

namespace vlz::desktop {
namespace {

// Requires the entries to be sorted by key in byte order. lower_bound finds the first key not less
// than key, and only an exact match is returned.
template <class Entry>
const Entry* find_by_key(std::span<const Entry> entries, std::string_view key) {
  const auto it = std::lower_bound(entries.begin(), entries.end(), key,
                                   [](const Entry& entry, std::string_view k) { return entry.key < k; });
  return (it != entries.end() && it->key == key) ? &*it : nullptr;
}

}  // namespace

const WindowAsset* find_window_asset(const WindowAssetTable& table, std::string_view key) {
  return find_by_key(table.files, key);
}

std::optional<std::string> lookup_window_asset(const WindowAssetTable& table, std::string_view key) {
  const WindowAsset* asset = find_window_asset(table, key);
  if (asset == nullptr) return std::nullopt;
  // Each request decompresses afresh; a stream that is damaged, or longer or shorter than the
  // recorded size, counts as missing.
  std::string bytes(asset->size, '\0');
  // decoded passes the buffer's capacity in and comes back holding the number of bytes written. A
  // stream that needs more room than size makes the call fail instead of writing past the buffer.
  std::size_t decoded = bytes.size();
  const auto result =
      BrotliDecoderDecompress(asset->compressed.size(), reinterpret_cast<const std::uint8_t*>(asset->compressed.data()),
                              &decoded, reinterpret_cast<std::uint8_t*>(bytes.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset->size) return std::nullopt;
  return bytes;
}

std::vector<std::string_view> page_csp_digests(const WindowAssetTable& table, std::string_view key) {
  // Common digests come first, then the page's own. A key with no page entry gets only the common
  // ones.
  std::vector<std::string_view> digests(table.common_script_digests.begin(), table.common_script_digests.end());
  if (const auto* page = find_by_key(table.page_script_digests, key)) {
    digests.insert(digests.end(), page->digests.begin(), page->digests.end());
  }
  return digests;
}

}  // namespace vlz::desktop
