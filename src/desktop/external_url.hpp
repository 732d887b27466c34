#pragma once
// Which addresses the window may hand to the user's browser, and the opener that does it. The
// filter is pure; an opener's threading is its own (the GIO one is thread-safe).
#include <functional>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace vlz::desktop {

// Launches the system's default handler for `url` and returns once the launch has succeeded or
// failed; the error is the launcher's own text.
using UrlOpener = std::function<Result<void>(const std::string& url)>;

// True when the first 8 bytes are "https://" or the first 7 are "http://": bytes compared as they
// are, case-sensitive, nothing trimmed or decoded, nothing after the prefix examined.
bool is_openable_url(std::string_view url);

// "refusing to open non-http(s) URL: " followed by the address as received.
std::string refused_url_text(std::string_view url);

}  // namespace vlz::desktop
