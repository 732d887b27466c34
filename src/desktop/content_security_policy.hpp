#pragma once
// The content-security policy of the window's pages and the header that each HTML page gets: the
// fixed policy with the page's script digests added to script-src. Pure; any thread.
#include <span>
#include <string>
#include <string_view>

namespace vlz::desktop {

inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; "
    "font-src 'self' data:; connect-src 'self' ipc: http://ipc.localhost "
    "ws://localhost:8080 "
    "http://localhost:8080 ws://127.0.0.1:8080 http://127.0.0.1:8080; "
    "frame-src 'self'; object-src 'none'; "
    "base-uri 'self'; form-action 'self'";

// Directives that go out exactly as written: a digest or nonce in style-src would make the web view
// ignore its 'unsafe-inline', which the pages' inline styles need.
inline constexpr std::string_view kUntouchedDirectives[] = {"style-src"};

// The policy as a response header for a page whose scripts have `script_digests` (common digests
// first, then the page's): directives re-joined with "; ", and with at least one digest script-src
// gains 'self' (unless present) and then every digest in order. Without digests nothing changes.
std::string page_csp_header(std::span<const std::string_view> script_digests);

}  // namespace vlz::desktop
