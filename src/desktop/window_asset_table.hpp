#pragma once
// The desktop window's own copy of the front-end: every file of the build compressed as one Brotli
// stream, keyed by "/" + its path, with the SHA-256 of the file and the script digests that the
// window's content-security policy admits. Fixed when the program is built (see
// tools/window_table.cpp); read-only and shared by every thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vlz::desktop {

struct WindowAsset {
  std::string_view key;                 // "/index.html", "/assets/index-CSouTWJT.css", ...
  std::string_view compressed;          // one complete Brotli stream
  std::size_t size;                     // bytes after decompression
  std::array<std::uint8_t, 32> sha256;  // of the file as built
};

struct PageScriptDigests {
  std::string_view key;                       // an HTML page's key
  std::span<const std::string_view> digests;  // "'sha256-...'" of its inline scripts, in document order
};

struct WindowAssetTable {
  std::span<const WindowAsset> files;                       // sorted by key in plain byte order
  std::span<const std::string_view> common_script_digests;  // one per JavaScript file; every page
  std::span<const PageScriptDigests> page_script_digests;   // one per HTML page, sorted by key
};

// The entry whose key equals `key` byte for byte, or null.
const WindowAsset* find_window_asset(const WindowAssetTable& table, std::string_view key);

// The decompressed bytes of the file under `key`; nothing when the key is missing or its stream
// does not decompress to the recorded size.
std::optional<std::string> lookup_window_asset(const WindowAssetTable& table, std::string_view key);

// The common script digests followed by those of the page under `key` (none for other keys).
std::vector<std::string_view> page_csp_digests(const WindowAssetTable& table, std::string_view key);

}  // namespace vlz::desktop
