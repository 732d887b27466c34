/*
 * Builds, commits and withdraws the Avahi entry group for one ServiceRecord, and logs the group's
 * state changes. publish() creates the group on first use with on_state as its callback, adds the
 * host's IPv4 address record and then the service with its TXT entries, and commits them.
 * committed_ keeps a repeated publish() from adding the records twice. reset() empties the group
 * but keeps it, withdraw() frees it, and both clear committed_ so the next publish() starts over.
 */
#include "discovery/avahi_registration.hpp"

#include <arpa/inet.h>
#include <avahi-common/error.h>
#include <avahi-common/strlst.h>

#include "log/log.hpp"

namespace vlz::discovery {
namespace {

constexpr std::string_view kTarget = log::kDnsSdTarget;

// Avahi takes host names without the root's final dot.
std::string without_final_dot(const std::string& name) {
  return name.ends_with('.') ? name.substr(0, name.size() - 1) : name;
}

AvahiStringList* txt_list(const std::vector<std::string>& entries) {
  AvahiStringList* list = nullptr;
  // Each add puts the new entry at the head of the list, so walking the entries backwards leaves
  // the list in their own order; with no entries the list stays nullptr.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    list = avahi_string_list_add_arbitrary(list, reinterpret_cast<const std::uint8_t*>(it->data()), it->size());
  }
  return list;
}

}  // namespace

void AvahiRegistration::publish(AvahiClient* client, AvahiIfIndex interface) {
  if (committed_) return;
  if (!group_) {
    group_ = avahi_entry_group_new(client, on_state, this);
    if (!group_) {
      VLZ_ERROR(kTarget, "Could not create an entry group", {"service", record_.full_name()},
                {"error", std::string(avahi_strerror(avahi_client_errno(client)))});
      return;
    }
  }
  auto parts = split_service_type(record_.service_type);
  const std::string host = without_final_dot(record_.host_name);
  AvahiAddress address{};
  address.proto = AVAHI_PROTO_INET;
  // Avahi holds the IPv4 address in network byte order, while to_uint() gives it in host order.
  address.data.ipv4.address = htonl(record_.address.to_uint());
  AvahiStringList* txt = txt_list(record_.txt);

  int error = avahi_entry_group_add_address(group_, interface, AVAHI_PROTO_INET, AVAHI_PUBLISH_NO_REVERSE, host.c_str(),
                                            &address);
  // Each step runs only if the one before succeeded, so error keeps the first failure. The TXT
  // list is freed below on both paths.
  if (error >= 0) {
    error = avahi_entry_group_add_service_strlst(group_, interface, AVAHI_PROTO_INET, static_cast<AvahiPublishFlags>(0),
                                                 record_.instance_name.c_str(), parts->type.c_str(),
                                                 parts->domain.c_str(), host.c_str(), record_.port, txt);
  }
  avahi_string_list_free(txt);
  if (error >= 0) error = avahi_entry_group_commit(group_);
  if (error < 0) {
    VLZ_ERROR(kTarget, "Could not announce the service", {"service", record_.full_name()}, {"host", host},
              {"error", std::string(avahi_strerror(error))});
    // This drops any records added before the failure, so the next publish() starts from an empty
    // group; committed_ stays false so that publish() tries again.
    avahi_entry_group_reset(group_);
    return;
  }
  committed_ = true;
}

void AvahiRegistration::reset() {
  if (group_) avahi_entry_group_reset(group_);
  committed_ = false;
}

void AvahiRegistration::withdraw() {
  if (group_) avahi_entry_group_free(std::exchange(group_, nullptr));
  committed_ = false;
}

// This only logs: a collision or a failure leaves the group as it is, and nothing here republishes
// it.
void AvahiRegistration::on_state(AvahiEntryGroup* group, AvahiEntryGroupState state, void* userdata) {
  const auto& self = *static_cast<AvahiRegistration*>(userdata);
  switch (state) {
    case AVAHI_ENTRY_GROUP_ESTABLISHED:
      VLZ_INFO(kTarget, "Service established", {"service", self.record_.full_name()}, {"host", self.record_.host_name});
      return;
    case AVAHI_ENTRY_GROUP_COLLISION:
      VLZ_WARN(kTarget, "Name collision: another host announces this service or host name",
               {"service", self.record_.full_name()}, {"host", self.record_.host_name});
      return;
    case AVAHI_ENTRY_GROUP_FAILURE:
      VLZ_ERROR(kTarget, "Announcing the service failed", {"service", self.record_.full_name()},
                {"error", std::string(avahi_strerror(avahi_client_errno(avahi_entry_group_get_client(group))))});
      return;
    case AVAHI_ENTRY_GROUP_UNCOMMITED:
    case AVAHI_ENTRY_GROUP_REGISTERING:
      return;
  }
}

}  // namespace vlz::discovery
