/*
 * Appends the device port to the registry text and parses the result with a hand-written reader:
 * dotted IPv4 or bracketed IPv6, a colon, then a decimal port. Each reader advances its
 * string_view only when it succeeds, so read_address can try IPv6 from the same start after IPv4
 * fails. ControlTarget parses once when it is built and keeps the text form for log lines.
 */
#include "net/control_target.hpp"

#include <arpa/inet.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <utility>

#include "util/constants.hpp"
#include "util/endpoint_text.hpp"

namespace vlz::net {
namespace {

constexpr std::string_view kSyntaxError = "invalid socket address syntax";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A decimal number of at most `max_digits` digits; a leading zero only as the number 0 itself.
std::optional<unsigned> read_decimal(std::string_view& text, std::size_t max_digits) {
  std::size_t length = 0;
  while (length < text.size() && is_digit(text[length])) ++length;
  // The digit cap keeps from_chars within range. "0" passes, while "01" is rejected by the next
  // check.
  if (length == 0 || length > max_digits) return std::nullopt;
  if (length > 1 && text[0] == '0') return std::nullopt;
  unsigned value = 0;
  // The result is not checked: every character read is a digit, and three digits fit in unsigned.
  std::from_chars(text.data(), text.data() + length, value);
  text.remove_prefix(length);
  return value;
}

std::optional<asio::ip::address_v4> read_ipv4(std::string_view& text) {
  asio::ip::address_v4::bytes_type bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0) {
      if (text.empty() || text.front() != '.') return std::nullopt;
      text.remove_prefix(1);
    }
    const auto octet = read_decimal(text, 3);
    // Example: "256" reads as 256 and is rejected; "1.2.3" fails at the missing fourth dot.
    if (!octet || *octet > 255) return std::nullopt;
    bytes[i] = static_cast<std::uint8_t>(*octet);
  }
  return asio::ip::address_v4(bytes);
}

// "[" IPv6 "]", read by the system's own IPv6 text parser.
std::optional<asio::ip::address_v6> read_bracketed_ipv6(std::string_view& text) {
  if (text.empty() || text.front() != '[') return std::nullopt;
  const auto close = text.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  // The copy gives inet_pton a NUL-terminated string. An embedded NUL would cut that string short,
  // so such text is rejected first.
  const std::string inside(text.substr(1, close - 1));
  if (inside.find('\0') != std::string::npos) return std::nullopt;
  asio::ip::address_v6::bytes_type bytes{};
  if (inet_pton(AF_INET6, inside.c_str(), bytes.data()) != 1) return std::nullopt;
  text.remove_prefix(close + 1);
  return asio::ip::address_v6(bytes);
}

std::optional<asio::ip::address> read_address(std::string_view& text) {
  // The attempt works on a copy, so a failed IPv4 read leaves text untouched for the IPv6 attempt.
  std::string_view rest = text;
  if (auto v4 = read_ipv4(rest)) {
    text = rest;
    return asio::ip::address(*v4);
  }
  rest = text;
  if (auto v6 = read_bracketed_ipv6(rest)) {
    text = rest;
    return asio::ip::address(*v6);
  }
  return std::nullopt;
}

std::optional<asio::ip::udp::endpoint> read_socket_address(std::string_view text) {
  const auto address = read_address(text);
  if (!address) return std::nullopt;
  if (text.empty() || text.front() != ':') return std::nullopt;
  text.remove_prefix(1);
  std::uint16_t port = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (error != std::errc() || end == text.data() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return asio::ip::udp::endpoint(*address, port);
}

}  // namespace

Result<asio::ip::udp::endpoint> parse_control_target(std::string_view address_text) {
  // Because the port is always appended, address text that carries its own port or a host name
  // never parses.
  std::string text(address_text);
  text += ':';
  text += std::to_string(kDevicePort);
  if (auto endpoint = read_socket_address(text)) return *endpoint;
  return fail(std::string(kSyntaxError));
}

ControlTarget::ControlTarget(std::string address_text)
    : address_(std::move(address_text)), endpoint_(parse_control_target(address_)) {
  // When parsing failed, text_ stays empty.
  if (endpoint_) text_ = util::endpoint_text(*endpoint_);
}

}  // namespace vlz::net
