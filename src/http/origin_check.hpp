#pragma once
// The cross-origin rule of the web server: which Origin headers may reach it. Pure functions over
// the header bytes, no copies; any thread.
#include <optional>
#include <string_view>

namespace vlz::http {

enum class OriginVerdict { Pass, Reject };

// A header value is usable text when every byte is a tab or lies in 32..126; any other byte makes
// the header count as missing.
bool is_header_text(std::string_view value);

// The host of an authority (or of a Host header): a bracketed literal up to and including its
// "]", else everything before the first ":". The port is never looked at on its own.
std::string_view host_of(std::string_view authority);

// Whether the host of a Host header may be this machine as a browser on the LAN names it: no name
// at all (an IPv4 literal, a bracketed IPv6 literal, nothing), or a name that is `localhost` or
// ends in ".localhost", ends in ".local", or whose first label is the first label of
// `machine_name`; ASCII case ignored. Any other name may have been pointed at this machine by a
// page of another site.
bool is_own_host(std::string_view host, std::string_view machine_name);

// The verdict for a request with these Origin and Host headers (nullopt: no such header), on the
// machine called `machine_name`. Passes: no usable Origin; the desktop window's page scheme or
// page host; localhost or 127.0.0.1 on any port; otherwise only an Origin whose authority equals
// the Host header, ASCII case ignored, and whose host is_own_host.
OriginVerdict judge_origin(std::optional<std::string_view> origin, std::optional<std::string_view> host,
                           std::string_view machine_name);

}  // namespace vlz::http
