#pragma once
// Media types of the embedded files, by file extension. Pure functions; any thread.
#include <optional>
#include <string_view>

namespace vlz::http {

// The text after the last '.' of the last '/'-separated component; none for a component without
// a '.', one whose only '.' is its first character (".hidden"), "..", or one that ends in '.'.
std::optional<std::string_view> path_extension(std::string_view path);

// The first media type of the standard table for the path's extension (ASCII case ignored), with
// no charset parameter; "application/octet-stream" without a known extension.
std::string_view content_type_for_path(std::string_view path);

}  // namespace vlz::http
