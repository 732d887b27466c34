#pragma once
// Sequence numbers of the MONITORING stream: the per-sender filter that drops repeated and late
// datagrams, the per-device loss count, and five process-wide counters reported once a second.
// The counters are thread-safe (atomic, lock-free); a SourceTable belongs to one receive task.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vlz::protocol {

// Distance of a new number n from the previous p, modulo 2^16: 1..32767 newer, 0 the same,
// 32768..65535 behind.
constexpr std::uint16_t sequence_distance(std::uint16_t previous, std::uint16_t next) {
  return static_cast<std::uint16_t>(next - previous);
}

// A device that restarted its numbering: far behind, from well into the old count to the very
// first numbers of a new one.
constexpr bool is_sequence_restart(std::uint16_t previous, std::uint16_t next) {
  return sequence_distance(previous, next) >= 32768 && previous >= 1001 && next <= 99;
}

enum class SourceVerdict : std::uint8_t { Accept, Duplicate, Reorder, Restart };
SourceVerdict classify_source_step(std::uint16_t previous, std::uint16_t next);

struct DeviceStep {
  enum class Kind : std::uint8_t { InOrder, Duplicate, Loss, Restart, Reorder };
  Kind kind;
  std::uint16_t missing = 0;  // datagrams lost in the gap, for Loss

  bool operator==(const DeviceStep&) const = default;
};
DeviceStep classify_device_step(std::uint16_t previous, std::uint16_t next);

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

enum class SourceDecision : std::uint8_t { Accept, Drop };

// How long a sender's datagrams may be dropped as late, with nothing accepted from it, while they
// count up one by one among themselves, before that numbering is taken as the sender's again (a
// restart). One datagram far ahead, from a device that jumped or from anyone who sends in its
// name, would otherwise silence the sender until its count caught up: minutes at 50 a second. A
// doubled path's late copies never get there, since the sender's timely datagrams keep being
// accepted in between.
inline constexpr std::chrono::milliseconds kStaleRunTakeover{1000};

// Sender IPv4 text (no port) -> last accepted number, bounded. Anyone on the LAN can send from
// made-up addresses, so the entries of senders that are no registered device are forgotten all
// at once when there are kMaxStrangers of them; a device's entry stays. A sender without an entry
// has its next datagram accepted whatever its number, so forgetting an entry never makes a
// datagram be dropped. Owned by one receive task.
class SourceTable {
 public:
  static constexpr std::size_t kMaxStrangers = 1024;
  static constexpr std::size_t kMaxDevices = 1024;

  // The number last accepted from `sender`, if the table holds one.
  std::optional<std::uint16_t> last(std::string_view sender) const;
  // `sender` is a registered device: its entry is kept from now on (up to kMaxDevices of them).
  void mark_device(std::string_view sender);
  std::size_t size() const { return entries_.size(); }

 private:
  friend SourceDecision check_source_sequence(SourceTable& table, std::string_view sender, std::uint16_t seq,
                                              std::chrono::steady_clock::time_point now);

  // Datagrams dropped as late since the sender's last accepted one, counting up one by one.
  struct StaleRun {
    std::uint16_t last;
    std::chrono::steady_clock::time_point since;
  };
  struct Entry {
    std::uint16_t seq;
    bool device;
    std::optional<StaleRun> stale;
  };
  // Follows the stale run of a datagram dropped as late; true once the run has lasted longer
  // than kStaleRunTakeover.
  static bool extend_stale_run(Entry& entry, std::uint16_t seq, std::chrono::steady_clock::time_point now);
  void add_stranger(std::string_view sender, std::uint16_t seq);

  std::unordered_map<std::string, Entry, TextHash, std::equal_to<>> entries_;
  std::size_t strangers_ = 0;
};

// Accepts the first datagram of a sender whatever its number, then newer ones and restarts;
// drops repeats and late ones, until late ones that count up one by one have been dropped for
// longer than kStaleRunTakeover (`now` on the steady clock): then their numbering is accepted as a
// restart. Updates the table and the counters; logs nothing.
SourceDecision check_source_sequence(SourceTable& table, std::string_view sender, std::uint16_t seq,
                                     std::chrono::steady_clock::time_point now);

// Counts the datagram against the device's last accepted number; never rejects it. Updates the
// device record's last_seq and (saturating) packets_lost, and the counters.
void classify_device_sequence(std::optional<std::uint16_t>& last_seq, std::uint64_t& packets_lost, std::uint16_t seq);

struct SequenceWindow {
  std::uint64_t duplicates = 0;
  std::uint64_t reorders = 0;
  std::uint64_t reboots = 0;
  std::uint64_t loss_bursts = 0;
  std::uint64_t packets_lost = 0;

  bool operator==(const SequenceWindow&) const = default;
};

// Exchanges each counter with 0 and returns what they held.
SequenceWindow take_sequence_window();

// Takes the window and logs it under vl_zaderivezu::protocol: WARN when anything was lost or a
// device restarted, TRACE when only repeats or reorders were seen, nothing when all are 0.
void report_sequence_window();

}  // namespace vlz::protocol
