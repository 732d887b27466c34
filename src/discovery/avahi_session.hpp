#pragma once
// A session on the Avahi stack: the facade that the browser and the advertiser hold
// (AvahiSession, thread-safe: it only posts commands) and its state on the poll thread
// (AvahiSessionCore, poll thread only: the interface, the browses and the announcements it wants,
// and the Avahi objects that carry them while a daemon is there).
#include <avahi-client/client.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "discovery/avahi_browse.hpp"
#include "discovery/avahi_registration.hpp"
#include "discovery/mdns.hpp"

namespace vlz::discovery {

class AvahiStack;

// Poll thread only; owned by the stack while attached and by the commands posted for it.
class AvahiSessionCore {
 public:
  explicit AvahiSessionCore(AvahiStack& stack) : stack_(stack) {}

  void set_interface(AvahiIfIndex interface);
  void add_browse(std::string service_type, ServiceTypeParts parts, std::shared_ptr<MdnsEventQueue> queue);
  void add_registration(ServiceRecord record);
  void remove_registration(const std::string& full_name);
  // Withdraws and stops everything for good.
  void close();

  // From the stack: the daemon's state changed while connected, or the connection is gone (the
  // client is still allocated, so the objects can still be freed).
  void on_daemon_state();
  void on_connection_lost();

 private:
  void bring_up();

  AvahiStack& stack_;
  std::optional<AvahiIfIndex> interface_;
  std::vector<std::unique_ptr<AvahiBrowse>> browses_;
  std::map<std::string, std::unique_ptr<AvahiRegistration>> registrations_;  // by full name
  bool closed_ = false;
};

// Thread-safe: every command takes the session's mutex and only posts work to the poll thread.
class AvahiSession final : public MdnsSession {
 public:
  AvahiSession(std::shared_ptr<AvahiStack> stack, std::shared_ptr<AvahiSessionCore> core);
  ~AvahiSession() override;

  Result<void> enable_interface(const std::string& name) override;
  Result<std::shared_ptr<MdnsEventQueue>> browse(const std::string& service_type) override;
  Result<void> register_service(const ServiceRecord& record) override;
  Result<void> unregister_service(const std::string& full_name) override;
  Result<void> shutdown() override;

 private:
  // Under mutex_: refuses commands once the session is shut down.
  Result<void> check_open() const;

  std::shared_ptr<AvahiStack> stack_;
  std::shared_ptr<AvahiSessionCore> core_;
  mutable std::mutex mutex_;
  bool shut_down_ = false;
  std::vector<std::shared_ptr<MdnsEventQueue>> queues_;
};

}  // namespace vlz::discovery
