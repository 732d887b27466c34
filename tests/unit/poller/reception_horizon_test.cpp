/*
 * Checks how far reception is known to be complete: now only while no datagram waits and no drain
 * runs, otherwise the last look, or nothing if reception never looked. ReceptionHorizon applies
 * the same rule, tracking drains and looks through drain_begins() and looked() and checking its
 * own socket for a waiting datagram.
 */
#include "poller/reception_horizon.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <optional>

#include "util/asio.hpp"

namespace vlz::poller {
namespace {

using std::chrono::milliseconds;

TEST(ReceptionHorizonRule, NowOnlyWhenNothingWaitsAndNoDrainIsUnderWay) {
  const ReceptionTime now(std::chrono::hours(1));
  const ReceptionTime looked = now - milliseconds(1200);
  struct Case {
    const char* what;
    std::optional<ReceptionTime> last_look;
    bool draining, waiting;
    std::optional<ReceptionTime> horizon;
  };
  const Case cases[] = {
      {"idle, the socket empty", looked, false, false, now},
      {"idle, the socket empty, never a datagram yet", std::nullopt, false, false, now},
      {"datagrams wait: the thread is held up", looked, false, true, looked},
      {"a drain under way, the socket empty", looked, true, false, looked},
      {"a drain under way, more waiting", looked, true, true, looked},
      {"datagrams wait, none read yet", std::nullopt, false, true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(reception_horizon(now, c.last_look, c.draining, c.waiting), c.horizon);
  }
}

// The object looks at its socket itself: a datagram that waits on it holds the horizon at the last
// look until reception reads it.
TEST(ReceptionHorizon, ADatagramWaitingOnTheSocketHoldsTheHorizon) {
  asio::io_context io;
  asio::ip::udp::socket socket(io, asio::ip::udp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0));
  const auto target = socket.local_endpoint();
  ReceptionHorizon reception(socket.release());
  const ReceptionTime start(std::chrono::hours(1));

  EXPECT_EQ(reception.at(start), start);
  reception.drain_begins();
  // A drain has begun and no look was ever recorded, so there is no time to fall back to.
  EXPECT_EQ(reception.at(start + milliseconds(5)), std::nullopt);
  reception.looked(start + milliseconds(5));
  // Recording a look ends the drain, so the horizon is now again.
  EXPECT_EQ(reception.at(start + milliseconds(10)), start + milliseconds(10));

  asio::ip::udp::socket sender(io, asio::ip::udp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0));
  sender.send_to(asio::buffer("x", 1), target);
  // The datagram sits unread, so even 1495 ms after the look the horizon stays at the 5 ms look.
  EXPECT_EQ(reception.at(start + milliseconds(1500)), start + milliseconds(5));

  char byte = 0;
  // Reading the byte empties the socket, but the horizon returns to now only after a look recorded
  // after the read.
  ASSERT_EQ(::recv(reception.fd(), &byte, 1, 0), 1);
  reception.looked(start + milliseconds(1600));
  EXPECT_EQ(reception.at(start + milliseconds(1700)), start + milliseconds(1700));
}

}  // namespace
}  // namespace vlz::poller
