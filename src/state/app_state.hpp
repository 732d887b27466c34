#pragma once
// The one shared state of the program, as every task and handler sees it: a facade over the
// device registry (registry.hpp), the CONTROL output (control_out.hpp), the user's channel names
// (channel_names.hpp), the active interface and the two broadcast channels. The edits of clients
// live in channel_edits.hpp and setting_edits.hpp; this class only hands them its parts. Its own
// work is the interface switch, which empties the registry and restarts the tasks of the old one.
//
// Thread-safe. Each part keeps its own lock, held only for a copy or an update, never across an
// await and never together with another. Registry events (DeviceOnline, DeviceOffline) are
// published under the registry's lock, so they reach clients in the registry's own order; every
// other event after its lock is released. CONTROL goes out on the runtime: an edit sends from the
// runtime thread that runs it, and the CONTROL that a MONITORING datagram causes is handed to the
// runtime, so reception never sends or waits. Readers get deep copies; nothing hands out
// references into the state.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_config.hpp"
#include "net/interface_record.hpp"
#include "protocol/monitoring.hpp"
#include "protocol/sequence.hpp"
#include "state/active_interface.hpp"
#include "state/channel_names.hpp"
#include "state/channel_state.hpp"
#include "state/control_out.hpp"
#include "state/device_edit.hpp"
#include "state/device_list_refresh.hpp"
#include "state/device_record.hpp"
#include "state/event_sink.hpp"
#include "state/interface_list_changes.hpp"
#include "state/interface_switcher.hpp"
#include "state/registry.hpp"
#include "state/restart_followers.hpp"
#include "state/services.hpp"
#include "state/snapshot.hpp"
#include "state/state_change.hpp"
#include "util/asio.hpp"
#include "util/broadcast.hpp"
#include "util/result.hpp"

namespace vlz::state {

inline constexpr std::size_t kRestartChannelCapacity = 16;

struct RestartSignal {};

class AppState {
 public:
  // Every change is published to `events`.
  static std::shared_ptr<AppState> create(StateServices services, std::shared_ptr<EventSink> events);

  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  // --- channels
  util::Broadcast<RestartSignal>& restarts() { return restart_tx_; }
  // The tasks that start again on every restart signal report here how far they are.
  RestartFollowers& restart_followers() { return *followers_; }
  // Publishes the change to the state's sink.
  void publish(StateChange change);

  // --- registry
  asio::awaitable<void> upsert_device(DeviceRecord record, UpsertOrigin origin);
  // One accepted MONITORING datagram from `address`, merged into its device's record and announced
  // with the link followers it moved, under one lock. The followers' gains are handed to the
  // CONTROL output, which sends them on the runtime in the order of the datagrams: the caller
  // never sends or waits. `standing` is where the datagram stands in its sender's numbering, as the
  // receiver's source table saw it. False when no device is registered at that address.
  bool apply_monitoring(const std::string& address, const protocol::MonitoringDatagram& datagram, HeardAt heard,
                        protocol::Standing standing = {});
  // Removes the device at this address (its DNS-SD service went away) and announces it offline,
  // also when it was already gone.
  void remove_device(const std::string& address);
  std::optional<DeviceRecord> get_device(const std::string& address) const;
  std::vector<DeviceHearing> list_hearing() const;
  void set_broadcasting(const std::string& address, bool online);
  // Bumped by every interface switch; discovery passes tag their records with it.
  std::uint64_t interface_generation() const;

  // --- interface and reads
  // One whole interface switch on the calling thread, at once, whatever else is under way; switches
  // are carried out one at a time. Start-up's restore calls it; what clients ask for goes through
  // request_switch. `sender` names who asked, for the rate limits of the switch's log lines.
  Result<void> switch_interface(const std::string& name, std::string_view sender = {});
  // A switch as a client asks for it: refused at once when the host has no interface of this name,
  // otherwise merged with the other requests that come while a switch is under way
  // (interface_switcher.hpp). `answer` runs once, at once or on the runtime.
  void request_switch(std::string name, std::string sender, SwitchAnswer answer);
  // The same, awaited: completes once the switch that carried the request has taken effect or failed.
  asio::awaitable<Result<void>> request_switch(std::string name, std::string sender);
  std::vector<DeviceRecord> list_devices() const;
  // Asks for a DeviceList for every client, read after this call: published now, or at the end of
  // a window with every other list asked for meanwhile, by a task on `executor`
  // (device_list_refresh.hpp). The number of the list that answers.
  std::uint64_t ask_for_device_list(const asio::any_io_executor& executor);
  // Completes once list number `list` has been published.
  asio::awaitable<void> device_list_published(std::uint64_t list);
  std::optional<std::string> get_active_interface() const;
  std::optional<asio::ip::address_v4> get_active_interface_ip() const;
  StateSnapshot take_snapshot() const;
  std::vector<net::InterfaceRecord> list_interfaces() const { return services_.list_interfaces(); }
  // Looks at the host's interfaces again (the kernel announced a change) and publishes
  // InterfaceList when they differ from what the clients heard last: a link that went down or came
  // up, an address added or removed. The first look only takes note.
  void announce_interface_changes();

  // --- channel names
  config::ChannelNames channel_names() const;
  // Set-up only: replaces every name at once, without an event or a save.
  void replace_channel_names(config::ChannelNames names);
  // Refused, with the error for the user, when the name would be the first of one device too many
  // or would make the saved file too large for start-up to read it back. `sender`: the client that
  // asked, under which its edits refused as out of bounds share one rate limit in the log (empty
  // for a caller that is no client).
  Result<void> set_channel_name(const std::string& device_name, std::uint64_t channel, std::optional<std::string> name,
                                std::string_view sender = {});

  // --- configuration file
  // Interface switches and name edits only mark the settings unsaved; their writes are coalesced
  // (coalesced_saves.hpp). For the end of the process: writes at once, on the calling thread, what
  // is still unsaved, and lets no write start after it.
  CoalescedSaves::Final finish_saves();

  // --- edits from clients (channel_edits.hpp, setting_edits.hpp)
  asio::awaitable<Result<void>> set_channel(std::string address, std::uint64_t channel, ChannelState wanted);
  asio::awaitable<Result<void>> set_pot_range(std::string address, std::uint64_t channel, std::int8_t min_db,
                                              std::int8_t max_db);
  asio::awaitable<Result<void>> set_fs(std::string address, std::uint8_t fs);
  asio::awaitable<Result<void>> set_led(std::string address, std::uint8_t led);
  asio::awaitable<Result<void>> set_pot_lock(std::string address, bool locked);
  asio::awaitable<Result<void>> set_mref(std::string address, std::uint8_t index, std::int16_t value);
  asio::awaitable<void> propagate_link_gain(std::string address, std::uint64_t master, std::int16_t master_pdb);

 private:
  AppState(StateServices services, std::shared_ptr<EventSink> events);
  EditParts edit_parts() { return {registry_, *control_, *events_}; }
  // The listed interface of this name, or the refusal for the user after its ERROR line.
  Result<net::InterfaceRecord> find_interface(const std::string& name, std::string_view sender) const;
  // The steps of a switch; the interface generation it made.
  Result<std::uint64_t> carry_out_switch(const std::string& name, std::string_view sender);

  StateServices services_;
  std::shared_ptr<EventSink> events_;
  util::Broadcast<RestartSignal> restart_tx_{kRestartChannelCapacity};
  std::shared_ptr<ActiveInterface> interface_ = std::make_shared<ActiveInterface>();
  Registry registry_{*events_};
  std::shared_ptr<DeviceListRefresh> refresh_;  // made by create(): it publishes through the state's handle
  ChannelNames names_;
  std::shared_ptr<ControlOut> control_;
  std::mutex switch_mutex_;  // one interface switch at a time, whole
  std::shared_ptr<RestartFollowers> followers_ = std::make_shared<RestartFollowers>();
  InterfaceListChanges interface_changes_;
  std::shared_ptr<InterfaceSwitcher> switcher_;
};

}  // namespace vlz::state
