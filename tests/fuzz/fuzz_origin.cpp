// The cross-origin rule on arbitrary header bytes, on a machine called MyPC. Input: a flags byte
// (bit 0: an Origin header, bit 1: a Host header), a length byte for the Origin, the Origin's
// bytes, then the Host's.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "http/origin_check.hpp"

namespace {

constexpr std::string_view kMachine = "MyPC";

std::string swap_ascii_case(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using vlz::http::host_of;
  using vlz::http::is_own_host;
  using vlz::http::OriginVerdict;
  const auto judge = [](std::optional<std::string_view> origin, std::optional<std::string_view> host) {
    return vlz::http::judge_origin(origin, host, kMachine);
  };
  if (size < 2) return 0;
  const std::uint8_t flags = data[0];
  const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
  const std::size_t origin_size = data[1] % (rest.size() + 1);
  const std::optional<std::string_view> origin =
      (flags & 1) ? std::optional(rest.substr(0, origin_size)) : std::nullopt;
  const std::optional<std::string_view> host = (flags & 2) ? std::optional(rest.substr(origin_size)) : std::nullopt;

  const OriginVerdict verdict = judge(origin, host);

  // No usable Origin always passes; a usable one without "://" never does.
  if ((!origin || !vlz::http::is_header_text(*origin)) && verdict != OriginVerdict::Pass) __builtin_trap();
  if (origin && vlz::http::is_header_text(*origin) && origin->find("://") == std::string_view::npos &&
      verdict != OriginVerdict::Reject) {
    __builtin_trap();
  }
  // The Host header is compared without regard to ASCII case.
  if (host) {
    const std::string swapped = swap_ascii_case(*host);
    if (judge(origin, std::string_view(swapped)) != verdict) __builtin_trap();
  }
  if (origin && vlz::http::is_header_text(*origin)) {
    const auto separator = origin->find("://");
    if (separator != std::string_view::npos) {
      const std::string_view after = origin->substr(separator + 3);
      const std::string_view authority = after.substr(0, after.find('/'));
      // An Origin naming the request's own authority passes when that names this machine.
      if (is_own_host(host_of(authority), kMachine) && judge(origin, authority) != OriginVerdict::Pass) {
        __builtin_trap();
      }
      // A verdict that fails without a Host passes only by a Host that names this machine.
      if (host && verdict == OriginVerdict::Pass && judge(origin, std::nullopt) == OriginVerdict::Reject &&
          !is_own_host(host_of(*host), kMachine)) {
        __builtin_trap();
      }
    }
  }
  return 0;
}
