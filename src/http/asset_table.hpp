#pragma once
// The embedded file table: the built front-end compiled into the program, sorted by path in byte
// order, and the rules that answer a request from it. Read-only; shared by every thread.
#include <span>
#include <string_view>

namespace vlz::http {

struct EmbeddedAsset {
  std::string_view path;     // relative to the front-end's dist folder, '/'-separated, no leading '/'
  std::string_view content;  // the file's bytes, valid for the whole process
};

// Sorted ascending by path in plain byte order; the lookup relies on it.
using AssetTable = std::span<const EmbeddedAsset>;

// The entry whose path equals `path` byte for byte after every '\' has become '/', or null.
const EmbeddedAsset* find_embedded_asset(AssetTable table, std::string_view path);

// What the front-end handler answers for a request target.
struct AssetAnswer {
  enum class Kind {
    File,       // 200 with the file and the type of its extension
    IndexHtml,  // 200 with index.html as text/html: any path the table does not hold
    NotFound,   // 404: the table has no index.html either
  };
  Kind kind;
  const EmbeddedAsset* asset = nullptr;  // set for File and IndexHtml
  std::string_view content_type;         // set for File and IndexHtml
};

// The request's path without its query and without any leading '/', not percent-decoded; "/"
// alone means index.html.
AssetAnswer resolve_asset(AssetTable table, std::string_view target);

}  // namespace vlz::http
