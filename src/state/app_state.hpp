#pragma once
// The one shared state of the program: the device registry, the user's channel names, the active
// interface, the gain and LED coalescing tables and the two broadcast channels.
//
// Thread-safe. Every member sits behind its own lock, held only for a copy or an update, never
// across an await and never together with another. Registry events (DeviceOnline, DeviceOffline)
// are published while the registry lock is held, so they reach clients in the registry's own
// order; every other event after its lock is released. Readers get deep copies; nothing hands out
// references into the state.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "config/app_config.hpp"
#include "net/interface_record.hpp"
#include "state/channel_state.hpp"
#include "state/device_record.hpp"
#include "state/server_message.hpp"
#include "state/services.hpp"
#include "state/snapshot.hpp"
#include "util/asio.hpp"
#include "util/broadcast.hpp"
#include "util/result.hpp"

namespace vlz::state {

inline constexpr std::size_t kEventChannelCapacity = 256;
inline constexpr std::size_t kRestartChannelCapacity = 16;
inline constexpr std::chrono::milliseconds kCoalescingWindow{50};

struct RestartSignal {};
struct ControlKind;

// Where a record handed to upsert_device comes from. Only discovery may insert a device, and only
// for the interface generation it browsed on; MONITORING refreshes registered devices only.
struct UpsertOrigin {
  enum class Kind { Discovery, Monitoring };
  Kind kind;
  std::uint64_t generation = 0;

  static UpsertOrigin discovery(std::uint64_t generation) { return {Kind::Discovery, generation}; }
  static UpsertOrigin monitoring() { return {Kind::Monitoring, 0}; }
};

class AppState : public std::enable_shared_from_this<AppState> {
 public:
  static std::shared_ptr<AppState> create(StateServices services);

  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  // --- channels
  util::Broadcast<SharedEvent>& events() { return event_tx_; }
  util::Broadcast<RestartSignal>& restarts() { return restart_tx_; }
  // Encodes the message once and sends it to every subscribed session; dropped silently when
  // nobody listens.
  void publish(ServerMessage message);

  // --- registry
  asio::awaitable<void> upsert_device(DeviceRecord record, UpsertOrigin origin);
  // Removes the device at this address (its DNS-SD service went away) and announces it offline,
  // also when it was already gone.
  void remove_device(const std::string& address);
  std::optional<DeviceRecord> get_device(const std::string& address) const;
  void set_broadcasting(const std::string& address, bool online);
  // Bumped by every interface switch; discovery passes tag their records with it.
  std::uint64_t interface_generation() const;

  // --- interface and reads
  Result<void> switch_interface(const std::string& name);
  std::vector<DeviceRecord> list_devices() const;
  std::optional<std::string> get_active_interface() const;
  std::optional<asio::ip::address_v4> get_active_interface_ip() const;
  StateSnapshot take_snapshot() const;
  std::vector<net::InterfaceRecord> list_interfaces() const { return services_.list_interfaces(); }

  // --- channel names
  config::ChannelNames channel_names() const;
  // Set-up only: replaces every name at once, without an event or a save.
  void replace_channel_names(config::ChannelNames names);
  void set_channel_name(const std::string& device_name, std::uint64_t channel, std::optional<std::string> name);

  // --- edits from clients
  asio::awaitable<Result<void>> set_channel(std::string address, std::uint64_t channel, ChannelState wanted);
  asio::awaitable<Result<void>> set_pot_range(std::string address, std::uint64_t channel, std::int8_t min_db,
                                              std::int8_t max_db);
  asio::awaitable<Result<void>> set_fs(std::string address, std::uint8_t fs);
  asio::awaitable<Result<void>> set_led(std::string address, std::uint8_t led);
  asio::awaitable<Result<void>> set_pot_lock(std::string address, bool locked);
  asio::awaitable<Result<void>> set_mref(std::string address, std::uint8_t index, std::int16_t value);

  // --- coalesced CONTROL output and link groups
  asio::awaitable<void> schedule_pdb_send(std::string address, std::uint8_t channel, std::int16_t pdb);
  asio::awaitable<void> schedule_led_send(std::string address, std::uint8_t led);
  asio::awaitable<void> propagate_link_gain(std::string address, std::uint64_t master, std::int16_t master_pdb);

 private:
  explicit AppState(StateServices services);

  struct ActiveInterface {
    std::optional<std::string> name;
    std::optional<asio::ip::address_v4> ip;
  };
  template <class V>
  struct Throttle {
    util::MonotonicClock::time_point last_sent;
    std::optional<V> pending;
    bool flush_scheduled = false;
  };
  enum class Decision { SendNow, Coalesced, StartFlush };
  struct PdbKey {
    std::string address;
    std::uint64_t channel;
    bool operator==(const PdbKey&) const = default;
  };
  struct PdbKeyHash {
    std::size_t operator()(const PdbKey& k) const;
  };
  template <class Map, class Key, class V>
  Decision coalesce(std::mutex& mutex, Map& table, const Key& key, V value,
                    util::MonotonicClock::duration& flush_delay);
  template <class Map, class Key, class V>
  std::optional<V> take_pending(std::mutex& mutex, Map& table, const Key& key);

  asio::awaitable<void> flush_pdb_after_window(std::string address, std::uint8_t channel,
                                               util::MonotonicClock::duration delay);
  asio::awaitable<void> flush_led_after_window(std::string address, util::MonotonicClock::duration delay);
  asio::awaitable<void> send_pdb_control(std::string address, std::uint8_t channel, std::int16_t pdb);
  asio::awaitable<void> send_led_control(std::string address, std::uint8_t led);
  // The CONTROL send of every kind: cached interface address, target parse, send, log.
  template <class LogSent>
  asio::awaitable<void> send_control(const ControlKind& kind, const std::string& address,
                                     protocol::ControlPacket packet, LogSent log_sent);

  // Copies the names under their lock and saves them with the active interface. Saves are
  // serialised and a save never overwrites the file with an older state than it holds.
  void save_config_now(const config::ChannelNames& names, std::uint64_t version);
  std::uint64_t next_config_version() { return ++config_version_; }

  StateServices services_;

  mutable std::shared_mutex devices_mutex_;
  std::unordered_map<std::string, DeviceRecord> devices_;
  std::uint64_t interface_generation_ = 0;  // under devices_mutex_

  mutable std::shared_mutex names_mutex_;
  config::ChannelNames channel_names_;
  // Taken while names_mutex_ is held (shared or exclusive), so versions follow the order of the copies.
  std::atomic<std::uint64_t> config_version_{0};

  // Name and address change together, so no reader sees one interface's name with another's address.
  mutable std::shared_mutex interface_mutex_;
  ActiveInterface active_interface_;

  std::mutex switch_mutex_;  // one interface switch at a time, whole

  std::mutex save_mutex_;
  std::uint64_t saved_version_ = 0;  // under save_mutex_

  std::mutex pdb_throttle_mutex_;
  std::unordered_map<PdbKey, Throttle<std::int16_t>, PdbKeyHash> pdb_throttle_;
  std::mutex led_throttle_mutex_;
  std::unordered_map<std::string, Throttle<std::uint8_t>> led_throttle_;

  util::Broadcast<SharedEvent> event_tx_{kEventChannelCapacity};
  util::Broadcast<RestartSignal> restart_tx_{kRestartChannelCapacity};
};

}  // namespace vlz::state
