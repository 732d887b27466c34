#pragma once
// An mDNS stack that records every command and lets the test play the network: it pushes events
// into the browse queues of the sessions it handed out. Failures can be set per command; like the
// real one, a session that is shut down refuses every later command.
// Thread-safe like the real one (a mutex per session), though the tests drive it from one thread.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "discovery/mdns.hpp"

namespace vlz::test {

class FakeSession final : public discovery::MdnsSession {
 public:
  static constexpr const char* kShutDown = "the mDNS session is shut down";

  Result<void> enable_interface(const std::string& name) override {
    std::lock_guard lock(mutex_);
    enabled.push_back(name);
    if (shutdowns > 0) return fail(kShutDown);
    if (fail_enable) return fail(*fail_enable);
    return {};
  }
  Result<std::shared_ptr<discovery::MdnsEventQueue>> browse(const std::string& service_type) override {
    std::lock_guard lock(mutex_);
    browsed.push_back(service_type);
    if (shutdowns > 0) return fail(kShutDown);
    if (fail_browse) return fail(*fail_browse);
    queue = std::make_shared<discovery::MdnsEventQueue>();
    return queue;
  }
  Result<void> register_service(const discovery::ServiceRecord& record) override {
    std::lock_guard lock(mutex_);
    if (shutdowns > 0) return fail(kShutDown);
    if (fail_register) return fail(*fail_register);
    registered.push_back(record);
    return {};
  }
  Result<void> unregister_service(const std::string& full_name) override {
    std::lock_guard lock(mutex_);
    unregistered.push_back(full_name);
    if (shutdowns > 0) return fail(kShutDown);
    if (fail_unregister) return fail(*fail_unregister);
    return {};
  }
  Result<void> shutdown() override {
    std::lock_guard lock(mutex_);
    if (shutdowns++ > 0) return fail(kShutDown);
    if (queue) queue->close();
    if (fail_shutdown) return fail(*fail_shutdown);
    return {};
  }

  // Plays the network: an event on the session's browse.
  void push(discovery::MdnsEvent event) { browse_queue()->push(std::move(event)); }
  std::shared_ptr<discovery::MdnsEventQueue> browse_queue() {
    std::lock_guard lock(mutex_);
    return queue;
  }

  std::vector<std::string> enabled;
  std::vector<std::string> browsed;
  std::vector<discovery::ServiceRecord> registered;
  std::vector<std::string> unregistered;
  int shutdowns = 0;
  std::shared_ptr<discovery::MdnsEventQueue> queue;
  std::optional<std::string> fail_enable, fail_browse, fail_register, fail_unregister, fail_shutdown;

 private:
  std::mutex mutex_;
};

class FakeMdns final : public discovery::Mdns {
 public:
  Result<std::shared_ptr<discovery::MdnsSession>> start_session() override {
    if (fail_start) return fail(*fail_start);
    auto session = std::make_shared<FakeSession>();
    if (prepare) prepare(*session);
    std::lock_guard lock(mutex_);
    sessions_.push_back(session);
    return std::shared_ptr<discovery::MdnsSession>(session);
  }

  std::size_t session_count() const {
    std::lock_guard lock(mutex_);
    return sessions_.size();
  }
  std::shared_ptr<FakeSession> session(std::size_t i) const {
    std::lock_guard lock(mutex_);
    return sessions_.at(i);
  }

  std::optional<std::string> fail_start;
  std::function<void(FakeSession&)> prepare;  // set failures on the sessions to come

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<FakeSession>> sessions_;
};

}  // namespace vlz::test
