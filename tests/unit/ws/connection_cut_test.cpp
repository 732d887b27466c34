// The cut of a silent client's connection: the steps the system refuses reach the log, at the
// level their outcome deserves.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "log/log.hpp"
#include "util/asio.hpp"
#include "ws/unacknowledged_peer.hpp"

namespace vlz::test {
namespace {

struct Line {
  log::Level level;
  std::string step;
  std::string error;
  friend bool operator==(const Line&, const Line&) = default;
};

TEST(ConnectionCut, LogsEveryStepTheSystemRefuses) {
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address_v4("127.0.0.1"), 0});
  asio::ip::tcp::socket client(io);
  asio::ip::tcp::socket never_connected(io);
  int pipe_ends[2] = {-1, -1};
  ASSERT_EQ(::pipe(pipe_ends), 0);
  struct Case {
    const char* name;
    std::function<int()> descriptor;
    std::vector<Line> lines;
  };
  const std::vector<Case> cases = {
      {"a connected socket",
       [&] {
         client.connect(acceptor.local_endpoint());
         return client.native_handle();
       },
       {}},
      // Its connection has ended before the cut: nothing is lost, the line is for debugging.
      {"a socket without a connection",
       [&] {
         never_connected.open(asio::ip::tcp::v4());
         return never_connected.native_handle();
       },
       {{log::Level::Debug, "end of reads", "Transport endpoint is not connected"}}},
      {"not a socket", [&] { return pipe_ends[0]; },
       {{log::Level::Warn, "reset on close", "Socket operation on non-socket"},
        {log::Level::Warn, "end of reads", "Socket operation on non-socket"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log::ScopedCapture capture("vl_zaderivezu::web=trace");
    ws::cut_connection(c.descriptor());
    std::vector<Line> lines;
    for (const auto& e : capture.with_message("WebSocket: cutting a silent client's connection failed")) {
      lines.push_back({e.level, e.field("step").value_or(""), e.field("error").value_or("")});
    }
    EXPECT_EQ(lines, c.lines);
  }
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
}

}  // namespace
}  // namespace vlz::test
