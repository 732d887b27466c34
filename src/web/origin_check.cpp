/*
 * Decides whether an Origin header may reach the server. It splits the Origin into scheme and
 * authority, passes fixed local hosts and the page's scheme or host, and otherwise compares the
 * authority with Host. Case folding is ASCII only, so the locale has no effect.
 */
#include "web/origin_check.hpp"

#include "util/constants.hpp"

namespace vlz::web {
namespace {

char fold_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fold_ascii(a[i]) != fold_ascii(b[i])) return false;
  }
  return true;
}

// The host of an authority: a bracketed literal up to and including its "]", else everything
// before the first ":". The port is never looked at on its own.
std::string_view host_of(std::string_view authority) {
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    // An unclosed bracket leaves the whole authority as the host.
    return close == std::string_view::npos ? authority : authority.substr(0, close + 1);
  }
  // With no colon, find gives npos and the whole authority is the host; "example.com:80" gives
  // "example.com".
  return authority.substr(0, authority.find(':'));
}

}  // namespace

bool is_header_text(std::string_view value) {
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte != '\t' && (byte < 32 || byte > 126)) return false;
  }
  return true;
}

OriginVerdict judge_origin(std::optional<std::string_view> origin, std::optional<std::string_view> host) {
  // Any byte outside 32..126 other than tab makes the Origin count as absent, so it passes.
  if (!origin || !is_header_text(*origin)) return OriginVerdict::Pass;

  const auto separator = origin->find("://");
  if (separator == std::string_view::npos) return OriginVerdict::Reject;
  const std::string_view scheme = origin->substr(0, separator);
  const std::string_view rest = origin->substr(separator + 3);
  const std::string_view authority = rest.substr(0, rest.find('/'));
  const std::string_view origin_host = host_of(authority);

  if (scheme == kPageScheme) return OriginVerdict::Pass;
  if (equals_ignoring_ascii_case(origin_host, "localhost") || origin_host == "127.0.0.1") return OriginVerdict::Pass;
  if (equals_ignoring_ascii_case(origin_host, kPageHost)) return OriginVerdict::Pass;

  if (!host || !is_header_text(*host)) return OriginVerdict::Reject;
  return equals_ignoring_ascii_case(authority, *host) ? OriginVerdict::Pass : OriginVerdict::Reject;
}

}  // namespace vlz::web
