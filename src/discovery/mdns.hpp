#pragma once
// Our small mDNS (DNS-SD) interface: one stack per process, and per pass of a browser or
// advertiser a session on it, limited to one interface, that browses a service type into a queue
// of events and registers services under a host name of their own. Avahi implements it for the
// program (avahi_mdns.hpp); unit tests use a fake.
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "util/asio.hpp"
#include "util/cancellation.hpp"
#include "util/result.hpp"

namespace vlz::discovery {

// The events of a browse: plain values, copied into the queue.
struct SearchStarted {
  std::string description;
};
struct ServiceFound {
  std::string service_type;  // "_veltran._udp.local."
  std::string full_name;     // "<label>._veltran._udp.local."
};
struct ServiceResolved {
  std::string full_name;
  std::string host_name;
  std::uint16_t port = 0;
  std::vector<asio::ip::address> addresses;  // every address known for the host, in no set order
  std::vector<std::string> txt;              // "key=value" or "key"
};
struct ServiceRemoved {
  std::string service_type;
  std::string full_name;
};
struct SearchStopped {
  std::string description;
};
using MdnsEvent = std::variant<SearchStarted, ServiceFound, ServiceResolved, ServiceRemoved, SearchStopped>;

// Thread-safe: the stack pushes from its own thread, one coroutine awaits the events in order.
// Closing drops what has not been read; later pushes are dropped too.
class MdnsEventQueue {
 public:
  void push(MdnsEvent event);
  void close();
  // The next event, or nothing once the queue is closed.
  asio::awaitable<std::optional<MdnsEvent>> next();

 private:
  std::mutex mutex_;
  std::deque<MdnsEvent> events_;
  bool closed_ = false;
  std::optional<util::CancellationToken> waiter_;
};

// Plain value. A service to announce: the instance of a type at a host name of our own that maps to one IPv4
// address. Built only through make_service_record, so its parts are valid.
struct ServiceRecord {
  std::string service_type;   // "_http._tcp.local."
  std::string instance_name;  // "vl-zaderivezu"
  std::string host_name;      // "vl-zaderivezu.local."
  asio::ip::address_v4 address;
  std::uint16_t port = 0;
  std::vector<std::string> txt;

  // "<instance>.<type>", the name under which it is unregistered.
  std::string full_name() const { return instance_name + "." + service_type; }
};

// One pass's use of the stack, limited to one interface; it sees and announces nothing until an
// interface is enabled. Thread-safe. Every command only reports whether the stack accepted it;
// the work happens on the stack's own threads.
class MdnsSession {
 public:
  virtual ~MdnsSession() = default;

  // Limits the session to this interface (by name, as the host knows it).
  virtual Result<void> enable_interface(const std::string& name) = 0;
  // Browses a full service type ("_veltran._udp.local."); the queue closes at shutdown.
  virtual Result<std::shared_ptr<MdnsEventQueue>> browse(const std::string& service_type) = 0;
  virtual Result<void> register_service(const ServiceRecord& record) = 0;
  virtual Result<void> unregister_service(const std::string& full_name) = 0;
  // Withdraws everything the session announced, stops its browses and closes their queues.
  virtual Result<void> shutdown() = 0;
};

// The process's mDNS stack. Thread-safe.
class Mdns {
 public:
  virtual ~Mdns() = default;
  virtual Result<std::shared_ptr<MdnsSession>> start_session() = 0;
};

// "_http._tcp.local." split into the type and the domain: {"_http._tcp", "local"}. Plain value.
struct ServiceTypeParts {
  std::string type;
  std::string domain;
};
Result<ServiceTypeParts> split_service_type(const std::string& service_type);

// Checks every part: a type of the "_name._tcp|_udp.<domain>." shape, an instance label of 1 to
// 63 bytes of valid UTF-8, a host name with a non-empty label in ".local.", a dotted IPv4 address.
Result<ServiceRecord> make_service_record(const std::string& service_type, const std::string& instance_name,
                                          const std::string& host_name, const std::string& address, std::uint16_t port,
                                          std::vector<std::string> txt);

}  // namespace vlz::discovery
