#pragma once
// nginx serving a folder on a loopback port, with a private configuration, pid file and temp
// folders under a work folder of ours. Started and stopped by its process id; one thread.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace vlz::bench {

class NginxProcess {
 public:
  // Starts nginx with `workers` worker processes and waits until it accepts connections; nullopt
  // (with a message on standard error) when it cannot start.
  static std::optional<NginxProcess> start(const std::filesystem::path& work, const std::filesystem::path& root,
                                           std::uint16_t port, int workers);
  NginxProcess(NginxProcess&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}
  NginxProcess(const NginxProcess&) = delete;
  NginxProcess& operator=(const NginxProcess&) = delete;
  ~NginxProcess();

 private:
  explicit NginxProcess(pid_t pid) : pid_(pid) {}
  pid_t pid_;
};

// True once something accepts TCP connections on 127.0.0.1:port, within about five seconds.
bool wait_for_port(std::uint16_t port);

// A loopback port that was free a moment ago.
std::uint16_t free_port();

}  // namespace vlz::bench
