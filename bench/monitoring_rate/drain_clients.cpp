// WebSocket clients of the lab benchmarks that take in whatever the program sends as fast as the
// kernel hands it over: after its handshake each client only reads and counts bytes, decoding no
// frame, so none falls behind on its own account and the program does all the work it would do
// for clients that keep up. Each socket gets a 4 MiB receive buffer (the kernel caps it at
// rmem_max), so a moment without the CPU costs no client its place.
//
// Usage: drain_clients HOST PORT COUNT   (run inside the program's network namespace)
// Prints "ready" once every client has its 101 answer. Each line on standard input is answered
// with {"bytes":[...]}, the bytes each client has received since its handshake; end of input ends.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kReceiveBuffer = 4 * 1024 * 1024;

struct Client {
  int fd = -1;
  std::uint64_t received = 0;
};

// Connects and completes the handshake; the frame bytes that came with the answer are counted.
bool open_client(const sockaddr_in& server, const std::string& host, Client& client) {
  client.fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (client.fd < 0 ||
      setsockopt(client.fd, SOL_SOCKET, SO_RCVBUF, &kReceiveBuffer, sizeof kReceiveBuffer) != 0 ||
      connect(client.fd, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
    return false;
  }
  const std::string request = "GET /ws HTTP/1.1\r\nHost: " + host +
                              "\r\nConnection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
                              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
  if (send(client.fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
    return false;
  }
  std::string answer;
  std::size_t end = std::string::npos;
  while (end == std::string::npos) {
    std::array<char, 4096> chunk{};
    const ssize_t n = recv(client.fd, chunk.data(), chunk.size(), 0);
    if (n <= 0) return false;
    answer.append(chunk.data(), static_cast<std::size_t>(n));
    end = answer.find("\r\n\r\n");
  }
  if (answer.rfind("HTTP/1.1 101 ", 0) != 0) {
    std::fprintf(stderr, "drain_clients: %s\n", answer.substr(0, answer.find("\r\n")).c_str());
    return false;
  }
  client.received = answer.size() - end - 4;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  sockaddr_in server{};
  server.sin_family = AF_INET;
  if (argc != 4 || inet_pton(AF_INET, argv[1], &server.sin_addr) != 1) {
    std::fprintf(stderr, "usage: drain_clients HOST PORT COUNT\n");
    return 2;
  }
  server.sin_port = htons(static_cast<std::uint16_t>(std::atoi(argv[2])));
  const std::string host = std::string(argv[1]) + ":" + argv[2];
  std::vector<Client> clients(static_cast<std::size_t>(std::atoi(argv[3])));
  const int epoll = epoll_create1(EPOLL_CLOEXEC);
  for (std::size_t i = 0; i < clients.size(); ++i) {
    epoll_event interest{};
    interest.events = EPOLLIN;
    interest.data.u64 = i;
    if (!open_client(server, host, clients[i]) || epoll_ctl(epoll, EPOLL_CTL_ADD, clients[i].fd, &interest) != 0) {
      std::fprintf(stderr, "drain_clients: client %zu: %s\n", i, std::strerror(errno));
      return 1;
    }
  }
  epoll_event input{};
  input.events = EPOLLIN;
  input.data.u64 = clients.size();
  epoll_ctl(epoll, EPOLL_CTL_ADD, STDIN_FILENO, &input);
  std::printf("ready\n");
  std::fflush(stdout);

  static std::array<char, 1 << 20> buffer;
  std::array<epoll_event, 64> ready{};
  while (true) {
    const int n = epoll_wait(epoll, ready.data(), static_cast<int>(ready.size()), -1);
    if (n < 0 && errno != EINTR) return 1;
    for (int i = 0; i < n; ++i) {
      const std::size_t index = ready[i].data.u64;
      if (index == clients.size()) {
        std::array<char, 256> line{};
        if (read(STDIN_FILENO, line.data(), line.size()) <= 0) return 0;
        std::string counts = "{\"bytes\":[";
        for (std::size_t c = 0; c < clients.size(); ++c) {
          if (c > 0) counts += ',';
          counts += std::to_string(clients[c].received);
        }
        std::printf("%s]}\n", counts.c_str());
        std::fflush(stdout);
        continue;
      }
      const ssize_t got = recv(clients[index].fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
      if (got > 0) {
        clients[index].received += static_cast<std::uint64_t>(got);
      } else if (got == 0) {
        epoll_ctl(epoll, EPOLL_CTL_DEL, clients[index].fd, nullptr);
      }
    }
  }
}
