#pragma once
// The state harness with a fake mDNS stack and two interfaces to switch between.
#include <memory>

#include "fake_mdns.hpp"
#include "unit/state/state_harness.hpp"

namespace vlz::test {

inline void rethrow(std::exception_ptr error) {
  if (error) std::rethrow_exception(error);
}

class DiscoveryHarness : public StateHarness {
 public:
  DiscoveryHarness() { interfaces = {iface("eth0", "10.0.0.1"), iface("eth1", "10.0.1.1")}; }

  void switch_to(const std::string& name) { ASSERT_TRUE(state->switch_interface(name).ok()); }

  FakeSession& session(std::size_t i) { return *mdns->session(i); }
  FakeSession& last_session() { return *mdns->session(mdns->session_count() - 1); }

  std::shared_ptr<FakeMdns> mdns = std::make_shared<FakeMdns>();
};

}  // namespace vlz::test
