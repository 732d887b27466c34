#pragma once
// The cross-origin rule of the web server: which Origin headers may reach it. Pure functions over
// the header bytes, no copies; any thread.
#include <optional>
#include <string_view>

namespace vlz::web {

enum class OriginVerdict { Pass, Reject };

// A header value is usable text when every byte is a tab or lies in 32..126; any other byte makes
// the header count as missing.
bool is_header_text(std::string_view value);

// The verdict for a request with these Origin and Host headers (nullopt: no such header).
// Passes: no usable Origin; the desktop window's page scheme or page host; localhost or 127.0.0.1
// on any port; otherwise only an Origin whose authority equals the Host header, ASCII case ignored.
OriginVerdict judge_origin(std::optional<std::string_view> origin, std::optional<std::string_view> host);

}  // namespace vlz::web
