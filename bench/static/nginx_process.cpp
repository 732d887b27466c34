/*
 * Starts nginx as a child process serving `root` on a loopback port and stops it again when the
 * returned object goes away. `start` writes a private configuration into the work folder, spawns
 * the nginx binary with that folder as its prefix, then polls the port with `wait_for_port` until
 * nginx accepts connections. The returned `NginxProcess` owns the master's pid, and its destructor
 * sends SIGQUIT and reaps the master. `free_port` picks a port beforehand by letting the system
 * choose one.
 */
#include "nginx_process.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>
#include <vector>

extern char** environ;

namespace vlz::bench {
namespace {

namespace fs = std::filesystem;

// Port and address are stored in network byte order, as `sockaddr_in` requires.
sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// `daemon off` keeps the spawned process as the master, so the pid held by `NginxProcess` is the
// one to signal and wait for. The temp paths all point below `work`, so nginx needs no system
// folder to write to. The large `keepalive_requests` keeps wrk's keep-alive connections open for
// the whole run.
void write_config(const fs::path& file, const fs::path& work, const fs::path& root, std::uint16_t port, int workers) {
  const std::string temp = (work / "temp").string();
  std::ofstream out(file);
  // As root the workers would otherwise switch to a user that cannot read our private folder.
  if (::geteuid() == 0) out << "user root;\n";
  out << "worker_processes " << workers << ";\n"
      << "daemon off;\n"
      << "pid " << (work / "nginx.pid").string() << ";\n"
      << "error_log " << (work / "error.log").string() << " warn;\n"
      << "events { worker_connections 1024; }\n"
      << "http {\n"
      << "  include /etc/nginx/mime.types;\n"
      << "  access_log off;\n"
      << "  sendfile on;\n"
      << "  tcp_nopush on;\n"
      << "  keepalive_requests 1000000;\n"
      << "  client_body_temp_path " << temp << "/body;\n"
      << "  proxy_temp_path " << temp << "/proxy;\n"
      << "  fastcgi_temp_path " << temp << "/fastcgi;\n"
      << "  uwsgi_temp_path " << temp << "/uwsgi;\n"
      << "  scgi_temp_path " << temp << "/scgi;\n"
      << "  server {\n"
      << "    listen 127.0.0.1:" << port << ";\n"
      << "    root " << root.string() << ";\n"
      << "  }\n"
      << "}\n";
}

}  // namespace

// Each attempt uses a fresh socket, because a socket whose connect failed cannot be reused for
// another try. At 20 ms between tries, the five seconds allow about 250 attempts.
bool wait_for_port(std::uint16_t port) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < until) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopback(port);
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    if (connected) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Binding to port 0 makes the system assign an unused port, which getsockname reads back. The
// socket is closed before nginx binds, so the port is only known to have been free at that moment.
std::uint16_t free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = loopback(0);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

std::optional<NginxProcess> NginxProcess::start(const fs::path& work, const fs::path& root, std::uint16_t port,
                                                int workers) {
  fs::create_directories(work / "temp");
  const fs::path config = work / "nginx.conf";
  write_config(config, work, root, port, workers);

  const std::string program = "/usr/sbin/nginx";
  const std::string prefix = work.string() + "/";
  std::vector<std::string> args = {program, "-c", config.string(), "-p", prefix, "-e", (work / "error.log").string()};
  std::vector<char*> argv;
  // The `char*` pointers point into `args`, so `args` must outlive the spawn. The null entry ends
  // the argument list, as `posix_spawn` expects.
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  // `posix_spawn` reports failure through its return value rather than errno. The child inherits
  // this process's environment.
  if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "cannot start %s (install nginx-light)\n", program.c_str());
    return std::nullopt;
  }
  // The pid is wrapped before the wait, so returning nullopt destroys `process`, and its
  // destructor quits and reaps nginx.
  NginxProcess process(pid);
  if (!wait_for_port(port)) {
    std::fprintf(stderr, "nginx did not start listening; see %s\n", (work / "error.log").c_str());
    return std::nullopt;
  }
  return process;
}

// A pid of -1 marks an object that was moved from; only the object holding the live pid stops
// nginx.
NginxProcess::~NginxProcess() {
  if (pid_ <= 0) return;
  // SIGQUIT lets the master stop its workers and wait for them.
  ::kill(pid_, SIGQUIT);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

}  // namespace vlz::bench
