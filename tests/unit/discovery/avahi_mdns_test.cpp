// The Avahi stack without any daemon: no system bus at all. It must start, log one clear error,
// accept sessions and their commands, close browse queues at shutdown and go away cleanly. Nothing
// here touches the network.
#include "discovery/avahi_mdns.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "log/log.hpp"

namespace vlz::test {
namespace {

constexpr const char* kUnreachable =
    "avahi-daemon is not reachable — device discovery and the web service announcement wait for it";

bool wait_for(const std::function<bool()>& done) {
  for (int i = 0; i < 500; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

TEST(AvahiMdns, WithoutADaemonItLogsOneErrorAndKeepsAcceptingCommands) {
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/vlz-test-bus", 1);
  log::ScopedCapture capture("vl_zaderivezu=debug,avahi=debug");
  auto mdns = discovery::start_avahi_mdns();
  ASSERT_TRUE(wait_for([&] { return !capture.with_message(kUnreachable).empty(); }));
  EXPECT_EQ(capture.with_message(kUnreachable)[0].level, log::Level::Error);

  auto session = mdns->start_session();
  ASSERT_TRUE(session);
  EXPECT_TRUE((*session)->enable_interface("lo"));
  EXPECT_FALSE((*session)->enable_interface("vlz-no-such-if0"));
  auto queue = (*session)->browse("_veltran._udp.local.");
  ASSERT_TRUE(queue);
  EXPECT_FALSE((*session)->browse("veltran"));
  const auto record = discovery::make_service_record("_http._tcp.local.", "vl-zaderivezu", "vl-zaderivezu.local.",
                                                     "127.0.0.1", 8080, {});
  ASSERT_TRUE(record);
  EXPECT_TRUE((*session)->register_service(*record));
  EXPECT_TRUE((*session)->unregister_service(record->full_name()));
  EXPECT_TRUE((*session)->shutdown());
  EXPECT_FALSE((*session)->shutdown());
  EXPECT_FALSE((*session)->register_service(*record));

  asio::io_context io;
  std::optional<std::optional<discovery::MdnsEvent>> got;
  auto read = [](std::shared_ptr<discovery::MdnsEventQueue> q,
                 std::optional<std::optional<discovery::MdnsEvent>>& out) -> asio::awaitable<void> {
    out = co_await q->next();
  };
  asio::co_spawn(io, read(*queue, got), [](std::exception_ptr e) {
    if (e) std::rethrow_exception(e);
  });
  io.run();
  ASSERT_TRUE(got);
  EXPECT_FALSE(*got);

  // Dropping the last handles stops the stack's thread; the outage was reported once.
  session->reset();
  mdns.reset();
  EXPECT_EQ(capture.with_message(kUnreachable).size(), 1u);
}

}  // namespace
}  // namespace vlz::test
