#pragma once
// One browse of a service type on one interface through Avahi, IPv4 only. Every found service is
// resolved and kept resolving (a changed announcement resolves again); each resolution collects
// every IPv4 address of the service's host, not just the one the resolver picked, so that a
// routable address can be preferred over a link-local one. Events go to the browse's queue in the
// order Avahi reports them; a removal cancels the service's pending resolution, so nothing of a
// removed service follows its removal.
//
// Poll thread only: created, used and destroyed on the Avahi stack's thread.
#include <avahi-client/client.h>
#include <avahi-client/lookup.h>

#include <map>
#include <memory>
#include <string>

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

  std::string service_type_;
  ServiceTypeParts parts_;
  std::shared_ptr<MdnsEventQueue> queue_;
  AvahiClient* client_ = nullptr;
  AvahiIfIndex interface_ = AVAHI_IF_UNSPEC;
  AvahiServiceBrowser* browser_ = nullptr;
  std::map<std::string, std::unique_ptr<Resolution>> services_;  // by instance label
};

}  // namespace vlz::discovery
