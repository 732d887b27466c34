#pragma once
// A WebSocket client of its own, on a plain blocking socket, that shares no code with the server's
// WebSocket layer: it reads every byte the server sends and takes a frame only when its header is
// one a server may send (final, no reserved bits, a known opcode, no mask, the length in its
// shortest form, control frames short) and its payload is what its kind requires (a text frame is
// UTF-8 and JSON, a close frame a valid code and a UTF-8 reason). Anything else comes back as a
// fault. For one test thread.
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <nlohmann/json.hpp>

namespace vlz::test {

// Whether `text` is well-formed UTF-8: shortest forms only, no surrogates, nothing past U+10FFFF.
inline bool valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t more = 0;
    std::uint32_t code = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xc2 && lead <= 0xdf) {
      more = 1;
      code = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
      more = 2;
      code = lead & 0x0f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
      more = 3;
      code = lead & 0x07;
    } else {
      return false;
    }
    if (i + more >= text.size()) return false;
    for (std::size_t k = 1; k <= more; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xc0) != 0x80) return false;
      code = (code << 6) | (next & 0x3f);
    }
    if ((more == 2 && code < 0x800) || (more == 3 && code < 0x10000)) return false;
    if ((code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff) return false;
    i += more + 1;
  }
  return true;
}

class StrictWsClient {
 public:
  enum class Kind { text, binary, close, ping, pong, fault, timeout, end };
  struct Frame {
    Kind kind;
    std::string payload;  // for a fault, what was wrong
  };
  static constexpr std::uint8_t kText = 0x1, kBinary = 0x2, kClose = 0x8, kPing = 0x9, kPong = 0xa;

  // Connects to 127.0.0.1:`port` and upgrades on /ws; `fault()` says what went wrong, if anything.
  explicit StrictWsClient(std::uint16_t port, int receive_buffer = 0) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receive_buffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      fault_ = "connect failed";
      return;
    }
    // The key and its answer are the example of RFC 6455, section 1.3.
    send_all("GET /ws HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
             "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
             "Sec-WebSocket-Version: 13\r\n\r\n");
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::size_t end = std::string::npos;
    while ((end = received_.find("\r\n\r\n")) == std::string::npos) {
      if (!receive_some(limit)) {
        fault_ = "no handshake answer";
        return;
      }
    }
    std::string head = received_.substr(0, end);
    received_.erase(0, end + 4);
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
    if (!head.starts_with("http/1.1 101 ") ||
        head.find("\r\nsec-websocket-accept: s3pplmbitxaq9kygzzhzrbk+xoo=") == std::string::npos) {
      fault_ = "not a WebSocket answer: " + head;
    }
  }
  ~StrictWsClient() { ::close(fd_); }
  StrictWsClient(const StrictWsClient&) = delete;
  StrictWsClient& operator=(const StrictWsClient&) = delete;

  const std::optional<std::string>& fault() const { return fault_; }

  // The next frame within `limit`; after a close frame only the end of the stream may come.
  Frame next(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    if (closed_) {
      if (!received_.empty()) return {Kind::fault, "bytes after the close frame"};
      if (receive_some(until)) return {Kind::fault, "bytes after the close frame"};
      return {ended_ ? Kind::end : Kind::timeout, ""};
    }
    if (!take(2, until)) return {ended_ ? Kind::end : Kind::timeout, ""};
    const auto first = static_cast<unsigned char>(received_[0]);
    const auto second = static_cast<unsigned char>(received_[1]);
    const std::uint8_t opcode = first & 0x0f;
    if ((first & 0x80) == 0) return {Kind::fault, "a frame without FIN"};
    if ((first & 0x70) != 0) return {Kind::fault, "reserved bits set"};
    if (opcode != kText && opcode != kBinary && opcode != kClose && opcode != kPing && opcode != kPong) {
      return {Kind::fault, "opcode " + std::to_string(opcode)};
    }
    if ((second & 0x80) != 0) return {Kind::fault, "a masked frame from the server"};
    std::uint64_t length = second & 0x7f;
    std::size_t header = 2;
    if (length == 126) {
      header = 4;
      if (!take(header, until)) return {Kind::timeout, "inside a header"};
      length = (std::uint64_t{byte(2)} << 8) | byte(3);
      if (length < 126) return {Kind::fault, "a 16-bit length of " + std::to_string(length)};
    } else if (length == 127) {
      header = 10;
      if (!take(header, until)) return {Kind::timeout, "inside a header"};
      length = 0;
      for (std::size_t i = 2; i < 10; ++i) length = (length << 8) | byte(i);
      if (length >> 63) return {Kind::fault, "a 64-bit length with its top bit set"};
      if (length <= 0xffff) return {Kind::fault, "a 64-bit length of " + std::to_string(length)};
    }
    if (opcode >= kClose && length > 125) return {Kind::fault, "a control frame of " + std::to_string(length)};
    if (!take(header + length, until)) return {Kind::timeout, "inside a payload"};
    std::string payload = received_.substr(header, length);
    received_.erase(0, header + length);
    switch (opcode) {
      case kText:
        if (!valid_utf8(payload)) return {Kind::fault, "a text frame that is not UTF-8"};
        if (!nlohmann::json::accept(payload)) return {Kind::fault, "a text frame that is not JSON"};
        return {Kind::text, std::move(payload)};
      case kBinary:
        return {Kind::binary, std::move(payload)};
      case kPing:
        return {Kind::ping, std::move(payload)};
      case kPong:
        return {Kind::pong, std::move(payload)};
      default:
        return close_frame(std::move(payload));
    }
  }

  // The bytes that have come and not been taken as frames yet, in its buffer or in its socket.
  std::size_t bytes_waiting() const {
    int in_socket = 0;
    ::ioctl(fd_, FIONREAD, &in_socket);
    return received_.size() + static_cast<std::size_t>(std::max(in_socket, 0));
  }

  // The port of the client's end of the connection.
  std::uint16_t local_port() const {
    sockaddr_in local{};
    socklen_t size = sizeof local;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &size);
    return ntohs(local.sin_port);
  }

  // From now on reads no faster than `bytes_per_second`, as a client behind a link of that rate.
  void read_at_most(std::size_t bytes_per_second) {
    bytes_per_second_ = bytes_per_second;
    paced_since_ = std::chrono::steady_clock::now();
    paced_bytes_ = 0;
  }

  // Ends the client's sending side, as a client does once it has answered a close frame.
  void shut_down_sending() { ::shutdown(fd_, SHUT_WR); }

  // Sends one masked frame.
  void send(std::uint8_t opcode, std::string_view payload) {
    std::string frame;
    frame.push_back(static_cast<char>(0x80 | opcode));
    if (payload.size() < 126) {
      frame.push_back(static_cast<char>(0x80 | payload.size()));
    } else {
      frame.push_back(static_cast<char>(0x80 | 126));
      frame.push_back(static_cast<char>(payload.size() >> 8));
      frame.push_back(static_cast<char>(payload.size()));
    }
    const unsigned char mask[4] = {0x37, 0xfa, 0x21, 0x3d};
    frame.append(reinterpret_cast<const char*>(mask), 4);
    for (std::size_t i = 0; i < payload.size(); ++i) frame.push_back(static_cast<char>(payload[i] ^ mask[i % 4]));
    send_all(frame);
  }

 private:
  std::uint8_t byte(std::size_t i) const { return static_cast<unsigned char>(received_[i]); }

  Frame close_frame(std::string payload) {
    closed_ = true;
    if (payload.size() == 1) return {Kind::fault, "a close frame of one byte"};
    if (payload.size() >= 2) {
      const unsigned code = (static_cast<unsigned char>(payload[0]) << 8) | static_cast<unsigned char>(payload[1]);
      const bool known = (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1011) ||
                         (code >= 3000 && code <= 4999);
      if (!known) return {Kind::fault, "close code " + std::to_string(code)};
      if (!valid_utf8(std::string_view(payload).substr(2))) return {Kind::fault, "a close reason that is not UTF-8"};
    }
    return {Kind::close, std::move(payload)};
  }

  // Whether `count` bytes are at hand by `until`.
  bool take(std::size_t count, std::chrono::steady_clock::time_point until) {
    while (received_.size() < count) {
      if (!receive_some(until)) return false;
    }
    return true;
  }

  // Appends what arrives by `until`; false on the limit or the end of the stream.
  bool receive_some(std::chrono::steady_clock::time_point until) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    pollfd ready{fd_, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
    char chunk[65536];
    // A paced client takes a hundredth of a second's worth at a time, then waits until the link
    // would have carried all it has read since pacing began: a wait that the machine stretched is
    // made up by the next ones, as the link goes on filling the receive buffer meanwhile.
    const std::size_t most = bytes_per_second_ > 0 ? std::clamp<std::size_t>(bytes_per_second_ / 100, 1, sizeof chunk)
                                                   : sizeof chunk;
    const ssize_t got = ::recv(fd_, chunk, most, 0);
    if (got <= 0) {
      ended_ = true;
      return false;
    }
    received_.append(chunk, static_cast<std::size_t>(got));
    if (bytes_per_second_ > 0) {
      paced_bytes_ += static_cast<std::size_t>(got);
      std::this_thread::sleep_until(paced_since_ + std::chrono::microseconds(static_cast<std::uint64_t>(paced_bytes_) *
                                                                             1'000'000 / bytes_per_second_));
    }
    return true;
  }

  void send_all(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
  }

  int fd_ = -1;
  std::string received_;
  std::optional<std::string> fault_;
  bool closed_ = false;
  bool ended_ = false;
  std::size_t bytes_per_second_ = 0;  // 0: as fast as the bytes come
  std::chrono::steady_clock::time_point paced_since_;
  std::size_t paced_bytes_ = 0;  // read since paced_since_
};

}  // namespace vlz::test
