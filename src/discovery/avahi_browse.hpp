#pragma once
// One browse of a service type on one interface through Avahi, IPv4 only. Every followed service
// (followed_services.hpp) is resolved once, when it is found, a few at a time, and its resolver is
// freed with the answer; a service that is removed and announced anew is resolved anew. Each
// resolution collects every IPv4 address of the service's host, not just the one the resolver
// picked, so that a routable address can be preferred over a link-local one. Events go to the
// browse's queue in the order Avahi reports them; a removal cancels the service's resolution, so
// nothing of a removed service follows its removal. A refused service gets no event at all; one
// forgotten unresolved to make room was only reported found, and its removal gets no event.
//
// Poll thread only: created, used and destroyed on the Avahi stack's thread.
#include <avahi-client/client.h>
#include <avahi-client/lookup.h>

#include <map>
#include <memory>
#include <string>

#include "discovery/followed_services.hpp"
#include "discovery/mdns.hpp"

namespace vlz::discovery {

// Poll thread only.
class AvahiBrowse {
 public:
  AvahiBrowse(std::string service_type, ServiceTypeParts parts, std::shared_ptr<MdnsEventQueue> queue);
  ~AvahiBrowse();
  AvahiBrowse(const AvahiBrowse&) = delete;
  AvahiBrowse& operator=(const AvahiBrowse&) = delete;

  // Starts browsing on the interface when not browsing yet. `client` must be connected.
  void start(AvahiClient* client, AvahiIfIndex interface);
  // Frees the browser and every resolution; a later start() browses anew.
  void stop();
  // Stops for good and closes the queue.
  void close();

 private:
  class Resolution;

  static void on_browse(AvahiServiceBrowser* browser, AvahiIfIndex interface, AvahiProtocol protocol,
                        AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                        AvahiLookupResultFlags flags, void* userdata);
  std::string full_name(const std::string& label) const;
  // Starts the resolutions that may run now.
  void resolve_waiting();
  // From a resolution, as the last thing it does: it has delivered its answer or failed.
  void resolution_ended(const std::string& label);

  std::string service_type_;
  ServiceTypeParts parts_;
  std::shared_ptr<MdnsEventQueue> queue_;
  AvahiClient* client_ = nullptr;
  AvahiIfIndex interface_ = AVAHI_IF_UNSPEC;
  AvahiServiceBrowser* browser_ = nullptr;
  FollowedServices followed_;
  std::map<std::string, std::unique_ptr<Resolution>> resolutions_;  // under way, by instance label
};

}  // namespace vlz::discovery
