// The real MONITORING socket, built in a forked child that has a network namespace of its own
// (only its loopback interface, brought up here): every option it sets is read back, and a
// datagram sent to the group on that interface reaches it. Nothing leaves the namespace. Needs
// CAP_SYS_ADMIN for the namespace; skipped without it.
#include "poller/rx_socket.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <system_error>

#include "log/log.hpp"

namespace vlz::test {
namespace {

// Exit code the child uses when it cannot make the namespace; the parent turns it into a skip, and
// any other normal exit is judged by the complaints alone.
constexpr int kSkipped = 77;

// Runs `body` in a child process inside a new network namespace with `lo` up. The child's
// complaints come back as text; empty means it found nothing wrong.
std::string in_own_network_namespace(const std::function<void(std::ostringstream&)>& body, bool& skipped) {
  // The child writes its complaints into this pipe and the parent reads until end of file. The
  // parent must close its own write end first, or that end of file never comes.
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return "pipe failed";
  const pid_t child = ::fork();
  // In the child, _exit skips the atexit handlers and stdio flushing that were copied from the
  // test process.
  if (child == 0) {
    ::close(pipe_fds[0]);
    std::ostringstream complaints;
    int code = 0;
    // Without permission for a new namespace unshare fails; the body is not run and only the exit
    // code reports the skip.
    if (::unshare(CLONE_NEWNET) != 0) {
      code = kSkipped;
    } else {
      // A new namespace's loopback starts down. SIOCSIFFLAGS on a plain datagram socket brings it
      // up, with IFF_MULTICAST so the group can be joined on it.
      const int control = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      ifreq request{};
      std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
      request.ifr_flags = IFF_UP | IFF_LOOPBACK | IFF_RUNNING | IFF_MULTICAST;
      if (control < 0 || ::ioctl(control, SIOCSIFFLAGS, &request) != 0) {
        complaints << "could not bring lo up";
      } else {
        body(complaints);
      }
      if (control >= 0) ::close(control);
    }
    const std::string text = complaints.str();
    (void)!::write(pipe_fds[1], text.data(), text.size());
    ::close(pipe_fds[1]);
    ::_exit(code);
  }
  ::close(pipe_fds[1]);
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  // The parent reaps the child only after the pipe is drained, so a child with more text than the
  // pipe holds never blocks on its write.
  int status = 0;
  ::waitpid(child, &status, 0);
  skipped = WIFEXITED(status) && WEXITSTATUS(status) == kSkipped;
  // A child ended by a signal fails with this text, whatever it wrote.
  if (!WIFEXITED(status)) return "child did not exit normally";
  return text;
}

// Returns -1 when getsockopt fails, because value keeps its start. Every check here expects 1 or a
// positive size, so a failed read shows up as a wrong option.
int int_option(int fd, int level, int option) {
  int value = -1;
  socklen_t length = sizeof value;
  ::getsockopt(fd, level, option, &value, &length);
  return value;
}

TEST(RxSocket, BuiltWithEveryOptionAndReceivesTheGroupOnItsInterface) {
  bool skipped = false;
  const auto complaints = in_own_network_namespace(
      [](std::ostringstream& out) {
        // Captures the program's debug-level log events so the build's events can be checked field
        // by field.
        log::ScopedCapture capture("vl_zaderivezu=debug");
        asio::io_context io;
        const auto loopback = asio::ip::make_address_v4("127.0.0.1");
        auto built = poller::open_multicast_rx_socket(io.get_executor(), "lo", loopback);
        if (!built) {
          out << "build failed: " << built.error();
          return;
        }
        auto& socket = *built;
        const int fd = socket.native_handle();
        if (int_option(fd, SOL_SOCKET, SO_REUSEADDR) != 1) out << "SO_REUSEADDR not set; ";
        if (int_option(fd, SOL_SOCKET, SO_REUSEPORT) != 1) out << "SO_REUSEPORT not set; ";
        char device[IFNAMSIZ] = {};
        socklen_t device_length = sizeof device;
        ::getsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, device, &device_length);
        if (std::string(device) != "lo") out << "bound to device '" << device << "'; ";
        in_addr multicast_if{};
        socklen_t if_length = sizeof multicast_if;
        ::getsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &multicast_if, &if_length);
        if (multicast_if.s_addr != htonl(INADDR_LOOPBACK)) out << "IP_MULTICAST_IF not the interface; ";
        // Starts at 1 so that a failed read also counts as loopback still on.
        unsigned char loop = 1;
        socklen_t loop_length = sizeof loop;
        ::getsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, &loop_length);
        if (loop != 0) out << "IP_MULTICAST_LOOP on; ";
        // The kernel grants at most rmem_max and reports twice what it granted.
        long rmem_max = 0;
        std::ifstream("/proc/sys/net/core/rmem_max") >> rmem_max;
        // For example, with rmem_max at 212992 and a larger request, the kernel grants 212992 and
        // SO_RCVBUF reads back 425984. With a larger rmem_max the request itself is granted and
        // read back doubled.
        const long want_buffer = 2 * std::min<long>(poller::kReceiveBufferBytes, rmem_max);
        if (int_option(fd, SOL_SOCKET, SO_RCVBUF) != want_buffer) out << "receive buffer not " << want_buffer << "; ";
        const auto granted = capture.with_message("multicast RX: receive buffer granted");
        // Exactly one event, logging the size as asked and the doubled figure read back.
        if (granted.size() != 1 || granted[0].field("requested") != "4194304" ||
            granted[0].field("granted") != std::to_string(want_buffer)) {
          out << "no exact receive buffer event; ";
        }
        if ((::fcntl(fd, F_GETFL) & O_NONBLOCK) == 0) out << "blocking; ";
        if ((::fcntl(fd, F_GETFD) & FD_CLOEXEC) == 0) out << "not close-on-exec; ";
        const auto local = socket.local_endpoint();
        // Bound to every address on port 1312, the port the group datagram below is sent to.
        if (local.address().to_string() != "0.0.0.0" || local.port() != 1312) out << "bound to " << local << "; ";

        const auto ready = capture.with_message("multicast RX socket ready");
        if (ready.size() != 1 || ready[0].field("interface") != "lo" || ready[0].field("bind") != "0.0.0.0:1312" ||
            ready[0].field("group") != "239.42.13.12" || ready[0].field("iface_ip") != "127.0.0.1") {
          out << "no exact ready event; ";
        }

        // A device on this interface sends to the group.
        asio::ip::udp::socket sender(io, asio::ip::udp::endpoint(loopback, 0));
        sender.set_option(asio::ip::multicast::outbound_interface(loopback));
        const std::string payload = "monitoring";
        sender.send_to(asio::buffer(payload), asio::ip::udp::endpoint(asio::ip::make_address_v4("239.42.13.12"), 1312));
        char received[32] = {};
        ::usleep(20'000);
        const auto n = ::recv(fd, received, sizeof received, 0);
        if (n != static_cast<ssize_t>(payload.size()) || payload != std::string(received, payload.size())) {
          out << "the group's datagram did not arrive; ";
        }

        // A second socket on the same port, as a rebuild makes while the old one closes.
        if (!poller::open_multicast_rx_socket(io.get_executor(), "lo", loopback)) out << "second socket refused; ";
      },
      skipped);
  if (skipped) GTEST_SKIP() << "no permission for a network namespace";
  EXPECT_EQ(complaints, "");
}

// A name that no interface has makes SO_BINDTODEVICE fail, and the build must only warn and still
// end ready. An address that no interface holds makes the group join fail, and the build must then
// fail, log the error and close its descriptor.
TEST(RxSocket, RefusedDeviceBindingOnlyWarnsAndAFailedJoinClosesTheSocket) {
  bool skipped = false;
  const auto complaints = in_own_network_namespace(
      [](std::ostringstream& out) {
        asio::io_context io;
        {
          log::ScopedCapture capture("vl_zaderivezu=debug");
          auto built =
              poller::open_multicast_rx_socket(io.get_executor(), "vlznosuch0", asio::ip::make_address_v4("127.0.0.1"));
          if (!built) out << "a refused SO_BINDTODEVICE ended the build; ";
          const auto warned = capture.with_message(
              "multicast RX: SO_BINDTODEVICE failed — traffic is still filtered by the multicast group join");
          // The warning must name the interface and carry a non-empty error text.
          if (warned.size() != 1 || warned[0].field("interface") != "vlznosuch0" || warned[0].field("error")->empty()) {
            out << "no exact warning; ";
          }
          const auto events = capture.events();
          if (events.empty() || events.back().message != "multicast RX socket ready")
            out << "not ready after the warning; ";
        }
        {
          log::ScopedCapture capture("vl_zaderivezu=debug");
          // Opening and closing /dev/null finds the lowest free descriptor. Because open takes the
          // lowest free number, a socket left open by the failed build would make the later open
          // return a different one.
          const int open_before = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
          ::close(open_before);
          auto built =
              poller::open_multicast_rx_socket(io.get_executor(), "lo", asio::ip::make_address_v4("10.99.0.1"));
          if (built) out << "joined on an address no interface has; ";
          const auto failed = capture.with_message("multicast RX: join_multicast_v4 failed");
          if (failed.size() != 1 || failed[0].field("group") != "239.42.13.12" ||
              failed[0].field("iface") != "10.99.0.1") {
            out << "no exact join error; ";
          }
          if (!capture.with_message("multicast RX socket ready").empty()) out << "ready after a failed join; ";
          // The socket was closed: the next descriptor is the same number again.
          const int open_after = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
          if (open_after != open_before) out << "the socket's descriptor leaked; ";
          ::close(open_after);
        }
      },
      skipped);
  if (skipped) GTEST_SKIP() << "no permission for a network namespace";
  EXPECT_EQ(complaints, "");
}

// This test needs no namespace. A pipe's read end is not a socket, so the SO_RCVBUF request fails
// with ENOTSOCK and must leave exactly one warning carrying the requested size and that error's
// text.
TEST(RxSocket, RefusedReceiveBufferOnlyWarns) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  log::ScopedCapture capture("vl_zaderivezu=debug");
  poller::request_receive_buffer(pipe_fds[0], poller::kReceiveBufferBytes);  // not a socket: refused
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);

  const auto events = capture.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].level, log::Level::Warn);
  EXPECT_EQ(events[0].message, "multicast RX: SO_RCVBUF request refused — keeping the default receive buffer");
  EXPECT_EQ(events[0].field("requested"), "4194304");
  EXPECT_EQ(events[0].field("error"), std::error_code(ENOTSOCK, std::system_category()).message());
}

}  // namespace
}  // namespace vlz::test
