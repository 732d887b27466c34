/*
 * Decides whether a request's Origin header may reach the server. It splits the origin into
 * scheme, authority and host, then compares them with fixed page names, loopback names and the
 * Host header. Small helpers compare ASCII case-insensitively without copying, and a hand-written
 * IPv4 check lets literal addresses count as this machine's own. judge_origin calls host_of and
 * is_own_host on the Host header only after every fixed pass has failed.
 */
#include "http/origin_check.hpp"

#include "util/constants.hpp"

namespace vlz::http {
namespace {

// Only A..Z are folded; bytes of 128 and up and every other character compare as they are.
char fold_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fold_ascii(a[i]) != fold_ascii(b[i])) return false;
  }
  return true;
}

bool ends_with_ignoring_ascii_case(std::string_view text, std::string_view suffix) {
  // The length check comes first so the substr offset cannot underflow; "x.local" ends in ".local"
  // but "local" does not.
  return text.size() >= suffix.size() && equals_ignoring_ascii_case(text.substr(text.size() - suffix.size()), suffix);
}

// Without a dot the whole name is its first label: "Box.lan" gives "Box", "box" gives "box".
std::string_view first_label(std::string_view name) { return name.substr(0, name.find('.')); }

// Four decimal numbers of at most three digits, each at most 255, joined by dots.
bool is_ipv4_literal(std::string_view host) {
  int parts = 0;
  std::size_t at = 0;
  while (true) {
    std::size_t digits = 0;
    unsigned value = 0;
    // The digits < 4 bound stops after a fourth digit, so "1234" fails on digits > 3 before value
    // can grow further; "256" reaches 256 and fails on value > 255.
    while (at < host.size() && host[at] >= '0' && host[at] <= '9' && digits < 4) {
      value = value * 10 + static_cast<unsigned>(host[at] - '0');
      ++at;
      ++digits;
    }
    if (digits == 0 || digits > 3 || value > 255) return false;
    if (++parts == 4) return at == host.size();
    if (at == host.size() || host[at] != '.') return false;
    ++at;
  }
}

}  // namespace

bool is_header_text(std::string_view value) {
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    // Tab is the only control byte let through; DEL (127) and every byte from 128 up fail.
    if (byte != '\t' && (byte < 32 || byte > 126)) return false;
  }
  return true;
}

std::string_view host_of(std::string_view authority) {
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    // An unclosed bracket keeps the whole authority; "[::1]:8080" gives "[::1]".
    return close == std::string_view::npos ? authority : authority.substr(0, close + 1);
  }
  return authority.substr(0, authority.find(':'));
}

bool is_own_host(std::string_view host, std::string_view machine_name) {
  // A browser sends a bracket only around an IPv6 literal: no name a page can be served under
  // holds one.
  if (host.empty() || host.front() == '[' || is_ipv4_literal(host)) return true;
  if (equals_ignoring_ascii_case(host, "localhost") || ends_with_ignoring_ascii_case(host, ".localhost")) return true;
  if (ends_with_ignoring_ascii_case(host, ".local")) return true;
  const std::string_view machine_label = first_label(machine_name);
  // With no machine name known the label is empty and nothing matches it, so a host such as ".x"
  // with an empty first label cannot pass here.
  return !machine_label.empty() && equals_ignoring_ascii_case(first_label(host), machine_label);
}

OriginVerdict judge_origin(std::optional<std::string_view> origin, std::optional<std::string_view> host,
                           std::string_view machine_name) {
  // An Origin holding a byte outside header text counts as missing and passes, exactly like no
  // Origin at all.
  if (!origin || !is_header_text(*origin)) return OriginVerdict::Pass;

  const auto separator = origin->find("://");
  // An Origin without "://", such as "null", is rejected.
  if (separator == std::string_view::npos) return OriginVerdict::Reject;
  const std::string_view scheme = origin->substr(0, separator);
  const std::string_view rest = origin->substr(separator + 3);
  const std::string_view authority = rest.substr(0, rest.find('/'));
  const std::string_view origin_host = host_of(authority);

  // The scheme is compared byte for byte, unlike the case-insensitive host checks below.
  if (scheme == kPageScheme) return OriginVerdict::Pass;
  if (equals_ignoring_ascii_case(origin_host, "localhost") || origin_host == "127.0.0.1") return OriginVerdict::Pass;
  if (equals_ignoring_ascii_case(origin_host, kPageHost)) return OriginVerdict::Pass;

  if (!host || !is_header_text(*host)) return OriginVerdict::Reject;
  // The Host header alone is what a page whose name was re-pointed at this machine controls: the
  // name in it must be one of this machine's own.
  const bool same_authority = equals_ignoring_ascii_case(authority, *host);
  // The whole authority, port included, must equal the Host header, so the same host on another
  // port is rejected; only after that is the host name itself tested.
  return same_authority && is_own_host(host_of(*host), machine_name) ? OriginVerdict::Pass : OriginVerdict::Reject;
}

}  // namespace vlz::http
