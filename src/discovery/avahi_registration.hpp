#pragma once
// One announced service through Avahi: an entry group holding the host name's address record
// (IPv4, without a reverse record, so the daemon's own reverse entries stay untouched) and the
// service, both on one interface. Poll thread only.
#include <avahi-client/client.h>
#include <avahi-client/publish.h>

#include "discovery/mdns.hpp"

namespace vlz::discovery {

// Poll thread only.
class AvahiRegistration {
 public:
  explicit AvahiRegistration(ServiceRecord record) : record_(std::move(record)) {}
  ~AvahiRegistration() { withdraw(); }
  AvahiRegistration(const AvahiRegistration&) = delete;
  AvahiRegistration& operator=(const AvahiRegistration&) = delete;

  const ServiceRecord& record() const { return record_; }

  // Adds the records and commits them, unless they are committed already. `client` must be running.
  void publish(AvahiClient* client, AvahiIfIndex interface);
  // Takes the records off the network but keeps the group, for a later publish().
  void reset();
  // Takes the records off the network and frees the group.
  void withdraw();

 private:
  static void on_state(AvahiEntryGroup* group, AvahiEntryGroupState state, void* userdata);

  ServiceRecord record_;
  AvahiEntryGroup* group_ = nullptr;
  bool committed_ = false;
};

}  // namespace vlz::discovery
