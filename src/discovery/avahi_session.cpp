/*
 * AvahiSession can be called from any thread. Each command checks under the mutex that the session
 * is still open, then posts a lambda holding a shared pointer to the core onto the poll thread, so
 * the core sees the commands in the order they were issued. The core remembers the interface,
 * browses and registrations it was asked for. bring_up() starts whatever can run once a connected
 * client and an interface are both there, and the stack's callbacks tear these down and restore
 * them as the daemon comes and goes.
 */
#include "discovery/avahi_session.hpp"

#include <net/if.h>

#include <cerrno>
#include <system_error>

#include "discovery/avahi_stack.hpp"

namespace vlz::discovery {

void AvahiSessionCore::set_interface(AvahiIfIndex interface) {
  if (closed_ || interface_ == interface) return;
  // Browsers and entry groups are bound to an interface index, so they go when the index changes.
  // The wanted browses and records stay, and bring_up() recreates them on the new interface.
  for (const auto& browse : browses_) browse->stop();
  for (const auto& [name, registration] : registrations_) registration->withdraw();
  interface_ = interface;
  bring_up();
}

void AvahiSessionCore::add_browse(std::string service_type, ServiceTypeParts parts,
                                  std::shared_ptr<MdnsEventQueue> queue) {
  if (closed_) {
    // A browse that arrives after close still has its queue closed, so the loop waiting on that
    // queue ends.
    queue->close();
    return;
  }
  browses_.push_back(std::make_unique<AvahiBrowse>(std::move(service_type), std::move(parts), std::move(queue)));
  bring_up();
}

void AvahiSessionCore::add_registration(ServiceRecord record) {
  if (closed_) return;
  auto full_name = record.full_name();
  // A record with the same full name replaces the old registration, and its destructor withdraws
  // the old records.
  registrations_[full_name] = std::make_unique<AvahiRegistration>(std::move(record));
  bring_up();
}

// Erasing runs the registration's destructor, which withdraws its records. An unknown name does
// nothing.
void AvahiSessionCore::remove_registration(const std::string& full_name) { registrations_.erase(full_name); }

void AvahiSessionCore::close() {
  if (closed_) return;
  closed_ = true;
  for (const auto& browse : browses_) browse->close();
  browses_.clear();
  registrations_.clear();
  // The core stays alive only as long as a posted command still holds it.
  stack_.detach(this);
}

void AvahiSessionCore::on_daemon_state() {
  if (closed_) return;
  // While the daemon registers its own host name (or resolves a collision of it), announcements
  // wait; they are committed again once it runs.
  if (!stack_.daemon_running()) {
    for (const auto& [name, registration] : registrations_) registration->reset();
  }
  bring_up();
}

void AvahiSessionCore::on_connection_lost() {
  for (const auto& browse : browses_) browse->stop();
  for (const auto& [name, registration] : registrations_) registration->withdraw();
}

void AvahiSessionCore::bring_up() {
  AvahiClient* client = stack_.connected_client();
  // Nothing starts before set_interface() or while the client is not connected. A later daemon
  // state change or interface change calls this again.
  if (!client || !interface_) return;
  for (const auto& browse : browses_) browse->start(client, *interface_);
  // Browses may run while the daemon registers its host name or resolves a collision of it;
  // announcements need it running.
  if (!stack_.daemon_running()) return;
  for (const auto& [name, registration] : registrations_) registration->publish(client, *interface_);
}

AvahiSession::AvahiSession(std::shared_ptr<AvahiStack> stack, std::shared_ptr<AvahiSessionCore> core)
    : stack_(std::move(stack)), core_(std::move(core)) {}

AvahiSession::~AvahiSession() { (void)shutdown(); }

Result<void> AvahiSession::check_open() const {
  if (shut_down_) return fail("the mDNS session is shut down");
  return {};
}

Result<void> AvahiSession::enable_interface(const std::string& name) {
  std::lock_guard lock(mutex_);
  if (auto open = check_open(); !open) return open;
  const unsigned index = ::if_nametoindex(name.c_str());
  // if_nametoindex() returns 0 for an unknown name and sets errno, whose message becomes the
  // error.
  if (index == 0) return fail(std::error_code(errno, std::system_category()).message());
  stack_->post([core = core_, index] { core->set_interface(static_cast<AvahiIfIndex>(index)); });
  return {};
}

Result<std::shared_ptr<MdnsEventQueue>> AvahiSession::browse(const std::string& service_type) {
  std::lock_guard lock(mutex_);
  if (auto open = check_open(); !open) return fail(open.error());
  // The type is split here, so a malformed one fails for the caller instead of on the poll thread.
  auto parts = split_service_type(service_type);
  if (!parts) return fail(parts.error());
  auto queue = std::make_shared<MdnsEventQueue>();
  // The queue is kept so that shutdown() can close it from this thread.
  queues_.push_back(queue);
  stack_->post([core = core_, service_type, parts = std::move(parts).value(), queue]() mutable {
    core->add_browse(std::move(service_type), std::move(parts), std::move(queue));
  });
  return queue;
}

Result<void> AvahiSession::register_service(const ServiceRecord& record) {
  std::lock_guard lock(mutex_);
  if (auto open = check_open(); !open) return open;
  stack_->post([core = core_, record]() mutable { core->add_registration(std::move(record)); });
  return {};
}

Result<void> AvahiSession::unregister_service(const std::string& full_name) {
  std::lock_guard lock(mutex_);
  if (auto open = check_open(); !open) return open;
  stack_->post([core = core_, full_name] { core->remove_registration(full_name); });
  return {};
}

Result<void> AvahiSession::shutdown() {
  std::lock_guard lock(mutex_);
  if (auto open = check_open(); !open) return open;
  shut_down_ = true;
  // Closed here, not on the Avahi thread: the browse loops end at once whatever that thread does.
  for (const auto& queue : queues_) queue->close();
  queues_.clear();
  stack_->post([core = core_] { core->close(); });
  return {};
}

}  // namespace vlz::discovery
