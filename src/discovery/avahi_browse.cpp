/*
 * Browses one DNS-SD service type on one interface through an Avahi client and pushes what it
 * finds as events onto a shared queue. The browse callback records each name in followed_, which
 * decides which services are followed and which wait to be resolved. resolve_waiting starts a
 * Resolution for each waiting service. A Resolution resolves its service, then browses the host's
 * A records to gather its IPv4 addresses. It then pushes one ServiceResolved and asks its owner to
 * destroy it, which also starts the next waiting resolution.
 */
#include "discovery/avahi_browse.hpp"

#include <arpa/inet.h>
#include <avahi-common/error.h>

#include <algorithm>
#include <cstring>

#include "log/log.hpp"

namespace vlz::discovery {
namespace {

constexpr std::string_view kTarget = log::kDnsSdTarget;

// Reads the client's last error code, so it is only meaningful right after the Avahi call that
// failed.
std::string client_error(AvahiClient* client) { return avahi_strerror(avahi_client_errno(client)); }

// Avahi holds IPv4 addresses in network byte order; ntohl gives the host-order integer that
// address_v4 takes.
asio::ip::address_v4 ipv4_from_network_order(std::uint32_t address) { return asio::ip::address_v4(ntohl(address)); }

std::vector<std::string> txt_entries(AvahiStringList* txt) {
  std::vector<std::string> entries;
  for (AvahiStringList* item = txt; item; item = avahi_string_list_get_next(item)) {
    const auto* text = reinterpret_cast<const char*>(avahi_string_list_get_text(item));
    // Built from the item's length, so an entry is not cut short at an embedded zero byte.
    entries.emplace_back(text, avahi_string_list_get_size(item));
  }
  return entries;
}

}  // namespace

// One found service: its resolver, and while an answer is being completed, the browse of its
// host's address records. Poll thread only.
class AvahiBrowse::Resolution {
 public:
  Resolution(AvahiBrowse& owner, std::string label) : owner_(owner), label_(std::move(label)) {}
  // Both Avahi objects are freed along with the resolution, because their callbacks carry a
  // pointer to it as userdata.
  ~Resolution() {
    stop_addresses();
    if (resolver_) avahi_service_resolver_free(resolver_);
  }
  Resolution(const Resolution&) = delete;
  Resolution& operator=(const Resolution&) = delete;

  // False when the daemon refused the resolver.
  bool start() {
    resolver_ = avahi_service_resolver_new(owner_.client_, owner_.interface_, AVAHI_PROTO_INET, label_.c_str(),
                                           owner_.parts_.type.c_str(), owner_.parts_.domain.c_str(), AVAHI_PROTO_INET,
                                           static_cast<AvahiLookupFlags>(0), on_resolved, this);
    if (!resolver_) {
      // Many services failing alike would repeat this line as fast as they are found.
      VLZ_WARN_PER_SOURCE(owner_.service_type_, kTarget, "Could not start resolving a service", {"name", label_},
                          {"error", client_error(owner_.client_)});
    }
    return resolver_ != nullptr;
  }

 private:
  static void on_resolved(AvahiServiceResolver*, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event, const char*,
                          const char*, const char*, const char* host_name, const AvahiAddress* address,
                          std::uint16_t port, AvahiStringList* txt, AvahiLookupResultFlags, void* userdata) {
    auto& self = *static_cast<Resolution*>(userdata);
    // Any event other than FOUND ends the resolution with nothing pushed; end() destroys self,
    // hence the immediate return.
    if (event != AVAHI_RESOLVER_FOUND) {
      VLZ_WARN_PER_SOURCE(self.owner_.service_type_, kTarget, "Failed to resolve service", {"name", self.label_},
                          {"error", client_error(self.owner_.client_)});
      self.end();
      return;
    }
    self.answer_ = ServiceResolved{};
    self.answer_.full_name = self.owner_.full_name(self.label_);
    self.answer_.host_name = host_name ? host_name : "";
    self.answer_.port = port;
    self.answer_.txt = txt_entries(txt);
    // The resolver's own address becomes the first entry; A records found later are added only
    // when not already in the list.
    if (address && address->proto == AVAHI_PROTO_INET) {
      self.answer_.addresses.emplace_back(ipv4_from_network_order(address->data.ipv4.address));
    }
    // The answer is taken: the resolver goes before the addresses are collected.
    avahi_service_resolver_free(std::exchange(self.resolver_, nullptr));
    self.collect_addresses();
  }

  // The resolver names one address; the host's A records name them all.
  void collect_addresses() {
    // The answer is delivered either at once, when this browser cannot be made, or once the browse
    // reports it is done.
    addresses_ = avahi_record_browser_new(owner_.client_, owner_.interface_, AVAHI_PROTO_INET,
                                          answer_.host_name.c_str(), AVAHI_DNS_CLASS_IN, AVAHI_DNS_TYPE_A,
                                          static_cast<AvahiLookupFlags>(0), on_address, this);
    if (!addresses_) {
      VLZ_DEBUG(kTarget, "Could not browse the host's addresses; using the resolved one", {"host", answer_.host_name},
                {"error", client_error(owner_.client_)});
      deliver();
    }
  }

  static void on_address(AvahiRecordBrowser*, AvahiIfIndex, AvahiProtocol, AvahiBrowserEvent event, const char*,
                         std::uint16_t, std::uint16_t, const void* rdata, std::size_t size, AvahiLookupResultFlags,
                         void* userdata) {
    auto& self = *static_cast<Resolution*>(userdata);
    switch (event) {
      case AVAHI_BROWSER_NEW:
        // An A record's data is four bytes; records of any other size are skipped.
        if (size == 4) {
          std::uint32_t raw = 0;
          // memcpy avoids an unaligned read through rdata.
          std::memcpy(&raw, rdata, sizeof raw);
          const asio::ip::address found(ipv4_from_network_order(raw));
          auto& known = self.answer_.addresses;
          if (std::find(known.begin(), known.end(), found) == known.end()) known.push_back(found);
        }
        return;
      // A removed record does not take its address back out of the answer being built.
      case AVAHI_BROWSER_REMOVE:
        return;
      case AVAHI_BROWSER_FAILURE:
        VLZ_DEBUG(kTarget, "Browsing the host's addresses failed; using those found", {"host", self.answer_.host_name},
                  {"error", client_error(self.owner_.client_)});
        // A failure still delivers whatever was gathered, which always includes any address the
        // resolver gave.
        [[fallthrough]];
      case AVAHI_BROWSER_CACHE_EXHAUSTED:
      case AVAHI_BROWSER_ALL_FOR_NOW:
        // The cache holds the records the resolver has just seen: once it is read out, the set
        // is complete. Freeing the browser inside its own callback is allowed.
        self.stop_addresses();
        self.deliver();
        return;
    }
  }

  void deliver() {
    // Pushed before end(), which destroys this object and answer_ with it.
    owner_.queue_->push(answer_);
    end();
  }

  // Destroys this resolution: nothing of it may be touched afterwards.
  void end() { owner_.resolution_ended(std::string(label_)); }

  void stop_addresses() {
    if (addresses_) avahi_record_browser_free(std::exchange(addresses_, nullptr));
  }

  AvahiBrowse& owner_;
  std::string label_;
  // Null once it is freed after a FOUND answer, or when the daemon refused to create it.
  AvahiServiceResolver* resolver_ = nullptr;
  // Non-null only while the host's A records are being browsed.
  AvahiRecordBrowser* addresses_ = nullptr;
  ServiceResolved answer_;
};

AvahiBrowse::AvahiBrowse(std::string service_type, ServiceTypeParts parts, std::shared_ptr<MdnsEventQueue> queue)
    : service_type_(std::move(service_type)), parts_(std::move(parts)), queue_(std::move(queue)) {}

AvahiBrowse::~AvahiBrowse() { stop(); }

void AvahiBrowse::resolve_waiting() {
  // Keeps starting resolutions while followed_ offers labels. A refused start is reported back to
  // followed_, and its map entry is erased before the next label is asked for.
  while (auto label = followed_.next_to_resolve()) {
    // operator[] creates the map slot for the label, which the new Resolution then fills.
    auto& resolution = resolutions_[*label];
    resolution = std::make_unique<Resolution>(*this, *label);
    if (!resolution->start()) {
      followed_.resolution_ended(*label);
      resolutions_.erase(*label);
    }
  }
}

// Called from inside a Resolution's callback: erasing it destroys the caller. Afterwards, whatever
// followed_ now offers is started.
void AvahiBrowse::resolution_ended(const std::string& label) {
  followed_.resolution_ended(label);
  resolutions_.erase(label);
  resolve_waiting();
}

// For example, label "Kitchen" with service type "_http._tcp.local" gives
// "Kitchen._http._tcp.local".
std::string AvahiBrowse::full_name(const std::string& label) const { return label + "." + service_type_; }

void AvahiBrowse::start(AvahiClient* client, AvahiIfIndex interface) {
  // A second start while already browsing is ignored and keeps the first client and interface.
  if (browser_) return;
  client_ = client;
  interface_ = interface;
  browser_ = avahi_service_browser_new(client, interface, AVAHI_PROTO_INET, parts_.type.c_str(), parts_.domain.c_str(),
                                       static_cast<AvahiLookupFlags>(0), on_browse, this);
  if (!browser_) {
    VLZ_ERROR(kTarget, "Could not browse for services", {"service_type", service_type_},
              {"error", client_error(client)});
    return;
  }
  // SearchStarted is pushed only when the browser was actually created.
  queue_->push(SearchStarted{"browsing " + service_type_ + " on interface " + std::to_string(interface)});
}

void AvahiBrowse::stop() {
  // Resolutions are destroyed before the browser. Resetting followed_ lets a later start() begin
  // with no known services.
  resolutions_.clear();
  followed_ = FollowedServices();
  if (browser_) avahi_service_browser_free(std::exchange(browser_, nullptr));
}

void AvahiBrowse::close() {
  stop();
  // Only close() closes the queue, so after stop() alone the browse can start again on the same
  // queue.
  queue_->close();
}

void AvahiBrowse::on_browse(AvahiServiceBrowser*, AvahiIfIndex, AvahiProtocol, AvahiBrowserEvent event,
                            const char* name, const char*, const char*, AvahiLookupResultFlags, void* userdata) {
  auto& self = *static_cast<AvahiBrowse*>(userdata);
  switch (event) {
    case AVAHI_BROWSER_NEW: {
      std::string label(name);
      const auto finding = self.followed_.found(label);
      // The warning is logged only for the finding that followed_ marks as first at the bound, not
      // for every service past the limit.
      if (finding.first_at_bound) {
        VLZ_WARN(kTarget, "Too many services on the network: further ones are not followed",
                 {"service_type", self.service_type_}, {"limit", FollowedServices::kMaxFollowed});
      }
      // Any other outcome pushes no event and starts no resolution.
      if (finding.outcome != FollowedServices::Found::Followed) return;
      self.queue_->push(ServiceFound{self.service_type_, self.full_name(label)});
      self.resolve_waiting();
      return;
    }
    case AVAHI_BROWSER_REMOVE: {
      std::string label(name);
      // A name that followed_ did not know is ignored. Otherwise any resolution under way is
      // destroyed before ServiceRemoved is pushed, so no ServiceResolved for that name can follow
      // it.
      if (!self.followed_.removed(label)) return;
      self.resolutions_.erase(label);
      self.queue_->push(ServiceRemoved{self.service_type_, self.full_name(label)});
      // Then any service that followed_ now offers is started.
      self.resolve_waiting();
      return;
    }
    case AVAHI_BROWSER_CACHE_EXHAUSTED:
    case AVAHI_BROWSER_ALL_FOR_NOW:
      VLZ_DEBUG(kTarget, "Service browse caught up", {"service_type", self.service_type_});
      return;
    // A browse failure is only logged; the browser stays allocated until stop().
    case AVAHI_BROWSER_FAILURE:
      VLZ_ERROR(kTarget, "Service browse failed", {"service_type", self.service_type_},
                {"error", client_error(self.client_)});
      return;
  }
}

}  // namespace vlz::discovery
