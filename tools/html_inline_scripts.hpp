#pragma once
// The inline scripts of an HTML page and their content-security-policy digests, as a browser sees
// them. Pure functions; any thread. Used by the window-table generator and its tests.
#include <string>
#include <string_view>
#include <vector>

namespace vlz::tools {

// The text of every script element whose text is not empty, in document order: the bytes between
// the start tag and the next "</script" end tag (ASCII case ignored), with the line breaks that an
// HTML parser normalises (CR LF and lone CR) written as LF. Comments are skipped, and so are the
// contents of style, title and textarea elements, where "<script" is only text.
std::vector<std::string> inline_scripts(std::string_view html);

// "'sha256-" + the standard base64 of the SHA-256 of `bytes` (with '=' padding) + "'".
std::string csp_sha256_source(std::string_view bytes);

}  // namespace vlz::tools
