// The DNS-SD events of one service must take effect in the order they came, also when the runtime
// has many worker threads: a service that is resolved and removed at once must not be left in the
// registry by a removal that overtook its arrival. ThreadSanitizer runs this too.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "discovery/device_browser.hpp"
#include "discovery_harness.hpp"

namespace vlz::test {
namespace {

bool wait_for(const std::function<bool()>& done) {
  for (int i = 0; i < 1000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return done();
}

TEST(BrowseOrder, ResolveThenRemoveOfEachServiceLeavesNothingBehind) {
  DiscoveryHarness h;
  h.switch_to("eth0");
  auto guard = asio::make_work_guard(h.io);
  asio::co_spawn(h.io, discovery::run_mdns_browser(h.state, h.mdns), rethrow);
  std::vector<std::thread> workers;
  for (int i = 0; i < 4; ++i) workers.emplace_back([&] { h.io.run(); });
  ASSERT_TRUE(wait_for([&] { return !(h.mdns->session_count() == 0) && h.session(0).browse_queue() != nullptr; }));

  constexpr int kServices = 300;
  for (int i = 0; i < kServices; ++i) {
    const std::string name = "MK8-" + std::to_string(100000 + i) + "._veltran._udp.local.";
    const auto address = asio::ip::make_address_v4(0x0a000000u + 10u + static_cast<unsigned>(i));
    h.session(0).push(discovery::ServiceResolved{name, "h.local.", 1312, {address}, {}});
    h.session(0).push(discovery::ServiceRemoved{"_veltran._udp.local.", name});
  }
  // Applied after every pair before it.
  h.session(0).push(discovery::ServiceResolved{
      "TZ4-FFFFFF._veltran._udp.local.", "m.local.", 1312, {asio::ip::make_address("10.9.9.9")}, {}});
  const bool marker_seen = wait_for([&] { return h.state->get_device("10.9.9.9").has_value(); });

  h.io.stop();
  for (auto& worker : workers) worker.join();
  ASSERT_TRUE(marker_seen);
  const auto devices = h.state->list_devices();
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].address, "10.9.9.9");
}

}  // namespace
}  // namespace vlz::test
