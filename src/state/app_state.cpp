/*
 * Implements the shared state's facade, where nearly every call forwards to the registry, the
 * channel names, the active interface, the device-list refresh or the edit coroutines. The
 * interface switch is its own work, done step by step under switch_mutex_. Client requests pass
 * through InterfaceSwitcher, which calls back into find_interface and carry_out_switch. Start-up
 * can call switch_interface directly. The channel and setting edits get the registry, CONTROL
 * output and event sink through edit_parts.
 */
#include "state/app_state.hpp"

#include <algorithm>

#include "log/log.hpp"
#include "state/channel_edits.hpp"
#include "state/log_target.hpp"
#include "state/setting_edits.hpp"
#include "util/cancellation.hpp"

namespace vlz::state {

std::shared_ptr<AppState> AppState::create(StateServices services, std::shared_ptr<EventSink> events) {
  // Built with new because the constructor is private, which std::make_shared cannot reach.
  std::shared_ptr<AppState> state(new AppState(std::move(services), std::move(events)));
  // A list due later is published by a task that may outlast the state: it holds it weakly.
  state->refresh_ = std::make_shared<DeviceListRefresh>(state->services_.clock, [weak = std::weak_ptr(state)] {
    // Once the state is gone the lock yields null and the due list is dropped unpublished.
    if (const auto held = weak.lock()) held->registry_.publish_list();
  });
  VLZ_DEBUG(kStateTarget, "AppState initialized", {"event_channel_capacity", state->events_->capacity()});
  return state;
}

// Relies on member declaration order: services_, events_, interface_ and followers_ are
// initialised before names_, control_ and switcher_, which read them here. The switcher's lambdas
// capture this and call back into this object.
AppState::AppState(StateServices services, std::shared_ptr<EventSink> events)
    : services_(std::move(services)),
      events_(std::move(events)),
      names_(services_, interface_),
      control_(std::make_shared<ControlOut>(services_.runtime, services_.control, services_.clock, interface_)),
      switcher_(std::make_shared<InterfaceSwitcher>(InterfaceSwitcher::Parts{
          .runtime = services_.runtime,
          .check = [this](const std::string& name, std::string_view sender) -> Result<void> {
            // Only confirms the name is listed; the record itself is discarded and only the error
            // text is passed on.
            if (auto listed = find_interface(name, sender); !listed) return fail(listed.error());
            return {};
          },
          .perform = [this](const std::string& name,
                            std::string_view sender) { return carry_out_switch(name, sender); },
          .followers = followers_,
          .clock = services_.clock,
      })) {}

void AppState::publish(StateChange change) { events_->publish(std::move(change)); }

asio::awaitable<void> AppState::upsert_device(DeviceRecord record, UpsertOrigin origin) {
  registry_.upsert(record, origin);
  co_return;
}

bool AppState::apply_monitoring(const std::string& address, const protocol::MonitoringDatagram& datagram,
                                HeardAt heard, protocol::Standing standing) {
  // Empty when no device is registered at the address; nothing is sent then.
  const auto moved = registry_.apply_monitoring(address, datagram, heard, standing);
  if (!moved) return false;
  // For every link move, each follower's new gain goes to the CONTROL output as a gain command for
  // the datagram's target, with the channel narrowed to one byte.
  for (const auto& move : moved->moves) {
    log_link_move(address, move);
    for (const auto& follower : move.followers) {
      control_->hand_over(*moved->target, PdbCommand{static_cast<std::uint8_t>(follower.channel), follower.state.pdb});
    }
  }
  return true;
}

void AppState::remove_device(const std::string& address) { registry_.remove(address); }

std::optional<DeviceRecord> AppState::get_device(const std::string& address) const { return registry_.get(address); }

std::vector<DeviceHearing> AppState::list_hearing() const { return registry_.list_hearing(); }

void AppState::set_broadcasting(const std::string& address, bool online) {
  registry_.set_broadcasting(address, online);
}

std::uint64_t AppState::interface_generation() const { return registry_.generation(); }

std::vector<DeviceRecord> AppState::list_devices() const { return registry_.list(); }

// The returned number is what device_list_published waits for.
std::uint64_t AppState::ask_for_device_list(const asio::any_io_executor& executor) { return refresh_->ask(executor); }

asio::awaitable<void> AppState::device_list_published(std::uint64_t list) { return refresh_->published(list); }

std::optional<std::string> AppState::get_active_interface() const { return interface_->name(); }

std::optional<asio::ip::address_v4> AppState::get_active_interface_ip() const { return interface_->ip(); }

StateSnapshot AppState::take_snapshot() const {
  // The three reads take their locks one after another, not together, so a switch running
  // meanwhile can leave devices of the old interface beside the new active name.
  StateSnapshot snapshot{list_devices(), services_.list_interfaces(), get_active_interface()};
  // Every REST client and WebSocket connection asks for one: they share a single rate limit.
  VLZ_DEBUG_PER_SOURCE("", kStateTarget, "State snapshot requested", {"device_count", snapshot.devices.size()},
                       {"interface_count", snapshot.interfaces.size()},
                       {"active", log::debug(snapshot.active_interface)});
  return snapshot;
}

Result<net::InterfaceRecord> AppState::find_interface(const std::string& name, std::string_view sender) const {
  // The host's interfaces are listed afresh on each call, so the name is checked against what
  // exists right now.
  auto interfaces = services_.list_interfaces();
  const auto found =
      std::find_if(interfaces.begin(), interfaces.end(), [&](const net::InterfaceRecord& r) { return r.name == name; });
  // Moves the match out of the local copy of the list.
  if (found != interfaces.end()) return std::move(*found);
  // On a miss the available names are gathered only for the log line; the returned error names
  // just the request.
  std::vector<std::string> available;
  for (const auto& r : interfaces) available.push_back(r.name);
  VLZ_LOG_PER_SOURCE(log::Level::Error, sender, kStateTarget, "Interface not found", {"requested", name},
                     {"available", log::debug(available)});
  return fail("Interface '" + name + "' not found");
}

Result<void> AppState::switch_interface(const std::string& name, std::string_view sender) {
  // Keeps only success or the error; the generation the switch made is dropped.
  if (auto switched = carry_out_switch(name, sender); !switched) return fail(switched.error());
  return {};
}

void AppState::request_switch(std::string name, std::string sender, SwitchAnswer answer) {
  switcher_->request(std::move(name), std::move(sender), std::move(answer));
}

asio::awaitable<Result<void>> AppState::request_switch(std::string name, std::string sender) {
  // Shared between the answer callback and this coroutine through a shared_ptr, so it outlives
  // whichever of the two finishes first. The token serves as a one-shot done flag.
  struct Answered {
    util::CancellationToken done;
    Result<void> outcome;
  };
  auto answered = std::make_shared<Answered>();
  request_switch(std::move(name), std::move(sender), [answered](const Result<void>& outcome) {
    answered->outcome = outcome;
    answered->done.cancel();
  });
  co_await answered->done.cancelled();
  co_return answered->outcome;
}

// A client may ask for switches as fast as it sends: every line here is held to a rate per sender.
Result<std::uint64_t> AppState::carry_out_switch(const std::string& name, std::string_view sender) {
  // Held across every step, so two switches never interleave the replace, the clear, the restart
  // and the publish.
  std::lock_guard whole_switch(switch_mutex_);
  auto chosen = find_interface(name, sender);
  if (!chosen) return fail(chosen.error());

  // Without an address, or with one that does not parse as IPv4, the switch still goes ahead with
  // no cached address.
  std::optional<asio::ip::address_v4> ip;
  if (chosen->ip) {
    boost::system::error_code ec;
    auto parsed = asio::ip::make_address_v4(*chosen->ip, ec);
    if (!ec) ip = parsed;
  }
  // Name and address change together; the former name is used only in the log line below.
  const auto previous = interface_->replace(name, ip);
  VLZ_INFO_PER_SOURCE(sender, kStateTarget, "Switching network interface", {"previous", log::debug(previous)},
                      {"new", name}, {"ip", log::debug(chosen->ip)});

  // Cleared after the new interface is in place. The generation is read after the clear, so it is
  // the value the clear left.
  const auto removed = registry_.clear();
  const auto generation = registry_.generation();
  VLZ_INFO_PER_SOURCE(sender, kStateTarget, "Cleared all devices (interface change)",
                      {"removed_count", removed.size()}, {"addresses", log::debug(removed)});
  (void)restart_tx_.send(RestartSignal{});
  // The chosen record is moved into the event; it is not read again after this.
  publish(InterfaceChanged{std::move(*chosen)});
  // Marks the settings unsaved because the saved text includes the active interface name.
  names_.save();
  return generation;
}

void AppState::announce_interface_changes() {
  // Publishes only when the tracker reports a difference from the last list it saw.
  if (auto changed = interface_changes_.changed(services_.list_interfaces())) publish(InterfaceList{std::move(*changed)});
}

config::ChannelNames AppState::channel_names() const { return names_.copy(); }

void AppState::replace_channel_names(config::ChannelNames names) { names_.replace(std::move(names)); }

CoalescedSaves::Final AppState::finish_saves() { return names_.finish_saves(); }

Result<void> AppState::set_channel_name(const std::string& device_name, std::uint64_t channel,
                                        std::optional<std::string> name, std::string_view sender) {
  auto stored = names_.set(device_name, channel, std::move(name), sender);
  if (!stored) return fail(stored.error());
  // An empty outer optional means the edit was refused as out of bounds and only logged, so no
  // event goes out. Otherwise the stored name is published, and it is empty when the name was
  // cleared.
  if (*stored) publish(ChannelNameUpdate{device_name, channel, std::move((*stored)->name)});
  return {};
}

asio::awaitable<Result<void>> AppState::set_channel(std::string address, std::uint64_t channel, ChannelState wanted) {
  // Each edit returns the coroutine's awaitable without awaiting it here, so its work starts only
  // when the caller awaits it.
  return state::set_channel(edit_parts(), std::move(address), channel, wanted);
}

asio::awaitable<Result<void>> AppState::set_pot_range(std::string address, std::uint64_t channel, std::int8_t min_db,
                                                      std::int8_t max_db) {
  return state::set_pot_range(edit_parts(), std::move(address), channel, min_db, max_db);
}

asio::awaitable<Result<void>> AppState::set_fs(std::string address, std::uint8_t fs) {
  return state::set_fs(edit_parts(), std::move(address), fs);
}

asio::awaitable<Result<void>> AppState::set_led(std::string address, std::uint8_t led) {
  return state::set_led(edit_parts(), std::move(address), led);
}

asio::awaitable<Result<void>> AppState::set_pot_lock(std::string address, bool locked) {
  return state::set_pot_lock(edit_parts(), std::move(address), locked);
}

asio::awaitable<Result<void>> AppState::set_mref(std::string address, std::uint8_t index, std::int16_t value) {
  return state::set_mref(edit_parts(), std::move(address), index, value);
}

asio::awaitable<void> AppState::propagate_link_gain(std::string address, std::uint64_t master,
                                                    std::int16_t master_pdb) {
  return state::propagate_link_gain(edit_parts(), std::move(address), master, master_pdb);
}

}  // namespace vlz::state
