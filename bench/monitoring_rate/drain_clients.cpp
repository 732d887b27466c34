// WebSocket clients of the lab benchmarks that take in whatever the program sends as fast as the
// kernel hands it over: after its handshake each client only reads and counts bytes, decoding no
// frame, so none falls behind on its own account and the program does all the work it would do
// for clients that keep up. Each socket gets a 4 MiB receive buffer unless told otherwise (the
// kernel caps it at rmem_max), so a moment without the CPU costs no client its place.
//
// Usage: drain_clients HOST PORT COUNT [RECEIVE_BUFFER]   (run inside the program's network
// namespace; a RECEIVE_BUFFER of 0 keeps the system's, as a browser's socket has it)
// Prints "ready" once every client has its 101 answer. Each line on standard input is answered
// with {"bytes":[...]}, the bytes each client has received since its handshake; a line "stall"
// first makes every client stop reading for good, as pages whose tabs were frozen; end of input
// ends.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "ws_client_socket.hpp"

namespace {

constexpr int kDefaultReceiveBuffer = 4 * 1024 * 1024;

struct Client {
  int fd = -1;
  std::uint64_t received = 0;
};

// Connects and completes the handshake; the frame bytes that came with the answer are counted.
bool open_client(const sockaddr_in& server, const std::string& host, int receive_buffer, Client& client) {
  std::string early;
  client.fd = vlz::bench::open_ws_client(server, host, receive_buffer, early);
  client.received = early.size();
  return client.fd >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  sockaddr_in server{};
  server.sin_family = AF_INET;
  if ((argc != 4 && argc != 5) || inet_pton(AF_INET, argv[1], &server.sin_addr) != 1) {
    std::fprintf(stderr, "usage: drain_clients HOST PORT COUNT [RECEIVE_BUFFER]\n");
    return 2;
  }
  const int receive_buffer = argc == 5 ? std::atoi(argv[4]) : kDefaultReceiveBuffer;
  // Thousands of clients need as many descriptors.
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  server.sin_port = htons(static_cast<std::uint16_t>(std::atoi(argv[2])));
  const std::string host = std::string(argv[1]) + ":" + argv[2];
  std::vector<Client> clients(static_cast<std::size_t>(std::atoi(argv[3])));
  const int epoll = epoll_create1(EPOLL_CLOEXEC);
  for (std::size_t i = 0; i < clients.size(); ++i) {
    epoll_event interest{};
    interest.events = EPOLLIN;
    interest.data.u64 = i;
    if (!open_client(server, host, receive_buffer, clients[i]) || epoll_ctl(epoll, EPOLL_CTL_ADD, clients[i].fd, &interest) != 0) {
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
        const ssize_t length = read(STDIN_FILENO, line.data(), line.size());
        if (length <= 0) return 0;
        if (std::string_view(line.data(), static_cast<std::size_t>(length)).starts_with("stall")) {
          for (const Client& client : clients) epoll_ctl(epoll, EPOLL_CTL_DEL, client.fd, nullptr);
        }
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
