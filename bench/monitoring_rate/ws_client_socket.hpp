#pragma once
// The client side of a WebSocket handshake on a plain blocking socket, for the lab benchmarks'
// clients, which then read the server's frames themselves. Any thread.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>

namespace vlz::bench {

// Connects to `server` (a `receive_buffer` of 0 keeps the system's) and asks for /ws with `host`
// as the Host header. The connected socket once the 101 answer has come, with whatever followed
// the answer in `early`; -1 on failure.
inline int open_ws_client(const sockaddr_in& server, const std::string& host, int receive_buffer, std::string& early) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const auto failed = [fd] {
    close(fd);
    return -1;
  };
  if ((receive_buffer > 0 && setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer) != 0) ||
      connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
    return failed();
  }
  const std::string request = "GET /ws HTTP/1.1\r\nHost: " + host +
                              "\r\nConnection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
                              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
  if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
    return failed();
  }
  std::string answer;
  std::size_t end = std::string::npos;
  while (end == std::string::npos) {
    std::array<char, 4096> chunk{};
    const ssize_t n = recv(fd, chunk.data(), chunk.size(), 0);
    if (n <= 0) return failed();
    answer.append(chunk.data(), static_cast<std::size_t>(n));
    end = answer.find("\r\n\r\n");
  }
  if (answer.rfind("HTTP/1.1 101 ", 0) != 0) {
    std::fprintf(stderr, "websocket client: %s\n", answer.substr(0, answer.find("\r\n")).c_str());
    return failed();
  }
  early = answer.substr(end + 4);
  return fd;
}

}  // namespace vlz::bench
