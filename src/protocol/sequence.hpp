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
#include <vector>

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

// Where an accepted datagram stands in its sender's numbering, as the source table saw it; the
// device's loss count follows it.
struct Standing {
  enum class Kind : std::uint8_t {
    First,     // the table's first datagram from the sender: the table has nothing to compare it with
    Next,      // continues the sender's numbering by one
    Stray,     // off the sender's numbering: a lone datagram, or a run that has not taken over
    TakeOver,  // a run beside the sender's numbering has become its numbering
  };
  Kind kind = Kind::Next;
  // For TakeOver: the number the run began with, and the datagrams missing inside the run
  // between that number and this one, in how many gaps.
  std::uint16_t first = 0;
  std::uint32_t missing = 0;
  std::uint32_t gaps = 0;

  bool operator==(const Standing&) const = default;
};

// A lone datagram is not a stream. The table follows one numbering per sender, its own, that
// continues one by one; any other number starts or extends a run beside it, and a run takes over
// only when it has outrun the sender's numbering for a while. One datagram in the sender's name, or
// a few, or a slower stream of them, never moves the numbering, so the sender's own datagrams
// keep flowing; a device that jumped ahead after a loss, or restarted, or whose table began with a
// stranger's number, has its numbering back once its run has lasted kTakeoverSpan.
//
// A run takes over when it has lasted longer than kTakeoverSpan (on the steady clock) and either
// brought more than kTakeoverRatio times as many datagrams as the sender's numbering since it
// began, or had the last kTakeoverSpan of it to itself. The span keeps a burst from taking over in
// one go (datagrams that waited while reception was held up come all at once); the ratio keeps a
// doubled path, whose late copies run as fast as the timely ones, from ever doing so. Someone who
// sends in a device's name more than twice as fast as the device takes its numbering while that
// lasts; the device's own has it back a span after they stop.
inline constexpr std::chrono::milliseconds kTakeoverSpan{100};
inline constexpr std::uint64_t kTakeoverRatio = 2;

// Sender IPv4 text (no port) -> the sender's numbering and the runs beside it, bounded. Anyone on
// the LAN can send from made-up addresses, so the entries of senders that are no registered device
// are forgotten all at once when there are kMaxStrangers of them; a device's entry stays. A sender
// without an entry has its next datagram accepted whatever its number, so forgetting an entry
// never makes a datagram be dropped. Owned by one receive task.
class SourceTable {
 public:
  static constexpr std::size_t kMaxStrangers = 1024;
  static constexpr std::size_t kMaxDevices = 1024;
  // Runs kept beside one sender's numbering; the one heard from longest ago goes first.
  static constexpr std::size_t kMaxRuns = 4;
  // The widest gap that still continues a run (the datagrams between count as lost if it takes
  // over); the sender's own numbering is continued only by the next number.
  static constexpr std::uint16_t kRunGap = 16;

  // The last number of the sender's numbering, if the table holds the sender.
  std::optional<std::uint16_t> last(std::string_view sender) const;
  // `sender` is a registered device: its entry is kept from now on (up to kMaxDevices of them).
  void mark_device(std::string_view sender);
  std::size_t size() const { return entries_.size(); }

 private:
  friend std::optional<Standing> check_source_sequence(SourceTable& table, std::string_view sender,
                                                       std::uint16_t seq,
                                                       std::chrono::steady_clock::time_point now);

  // Numbers counting up (with gaps of at most kRunGap) beside the sender's numbering.
  struct Run {
    std::uint16_t first;
    std::uint16_t last;
    std::uint32_t missing = 0;
    std::uint32_t gaps = 0;
    std::uint64_t count = 1;
    std::uint64_t own_at_first;  // datagrams of the sender's numbering when the run began
    std::uint64_t own_at_last;   // ... and at the run's last datagram
    std::chrono::steady_clock::time_point since;
    // When the run last had a datagram of its own after one of the sender's numbering.
    std::chrono::steady_clock::time_point alone_since;
    std::uint64_t heard;  // the entry's datagram count at the run's last datagram
  };
  struct Entry {
    std::uint16_t seq;      // the last number of the sender's numbering
    bool device = false;
    std::uint64_t own = 0;  // datagrams that continued the sender's numbering
    std::uint64_t heard = 0;
    std::vector<Run> runs = {};
  };

  static std::optional<Standing> extend_run(Entry& entry, Run& run, std::uint16_t seq, SourceVerdict verdict,
                                            std::chrono::steady_clock::time_point now);
  static void start_run(Entry& entry, std::uint16_t seq, std::chrono::steady_clock::time_point now);
  void add_stranger(std::string_view sender, std::uint16_t seq);

  std::unordered_map<std::string, Entry, TextHash, std::equal_to<>> entries_;
  std::size_t strangers_ = 0;
};

// The sender's first datagram is accepted whatever its number; then the next number of its
// numbering, and (as one datagram on its own) a number ahead or a restart, each as the single-step
// rule says; repeats and late ones are dropped. Runs beside the numbering are followed as
// SourceTable says (`now` on the steady clock). Nothing when the datagram is dropped. Updates the
// table and the counters; logs nothing.
std::optional<Standing> check_source_sequence(SourceTable& table, std::string_view sender, std::uint16_t seq,
                                              std::chrono::steady_clock::time_point now);

// What a device's loss count follows, kept beside its record: the last number of its numbering that
// was counted, and the number a new receive task began with while no second datagram has shown
// whether it continues.
struct DeviceNumbering {
  std::optional<std::uint16_t> counted = std::nullopt;
  std::optional<std::uint16_t> unconfirmed = std::nullopt;
};

// Counts an accepted datagram against the device's numbering; never rejects it. A step away from
// the numbering is counted only once a second datagram continues it: a stray datagram counts
// nothing, a run that takes over counts the step to its first number and its own gaps. Sets
// last_seq to the datagram's number and updates (saturating) packets_lost and the counters.
void classify_device_sequence(DeviceNumbering& numbering, std::optional<std::uint16_t>& last_seq,
                              std::uint64_t& packets_lost, std::uint16_t seq, Standing standing = {});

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
