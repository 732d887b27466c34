#include "protocol/sequence.hpp"

#include <atomic>
#include <limits>

#include "log/log.hpp"

namespace vlz::protocol {
namespace {

constexpr const char* kTarget = "vl_zaderivezu::protocol";

// Process-wide: receive tasks add, the watch task exchanges. No ordering between the five.
struct Counters {
  std::atomic<std::uint64_t> duplicates{0};
  std::atomic<std::uint64_t> reorders{0};
  std::atomic<std::uint64_t> reboots{0};
  std::atomic<std::uint64_t> loss_bursts{0};
  std::atomic<std::uint64_t> packets_lost{0};
};
Counters g_counters;

void add(std::atomic<std::uint64_t>& counter, std::uint64_t n = 1) { counter.fetch_add(n, std::memory_order_relaxed); }

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - a;
  return b > room ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

}  // namespace

SourceVerdict classify_source_step(std::uint16_t previous, std::uint16_t next) {
  const std::uint16_t d = sequence_distance(previous, next);
  if (d == 0) return SourceVerdict::Duplicate;
  if (d < 32768) return SourceVerdict::Accept;
  return is_sequence_restart(previous, next) ? SourceVerdict::Restart : SourceVerdict::Reorder;
}

DeviceStep classify_device_step(std::uint16_t previous, std::uint16_t next) {
  const std::uint16_t d = sequence_distance(previous, next);
  if (d == 0) return {DeviceStep::Kind::Duplicate};
  if (d == 1) return {DeviceStep::Kind::InOrder};
  if (d < 32768) return {DeviceStep::Kind::Loss, static_cast<std::uint16_t>(d - 1)};
  return {is_sequence_restart(previous, next) ? DeviceStep::Kind::Restart : DeviceStep::Kind::Reorder};
}

std::optional<std::uint16_t> SourceTable::last(std::string_view sender) const {
  const auto it = entries_.find(sender);
  if (it == entries_.end()) return std::nullopt;
  return it->second.seq;
}

void SourceTable::mark_device(std::string_view sender) {
  const auto it = entries_.find(sender);
  if (it == entries_.end() || it->second.device || entries_.size() - strangers_ >= kMaxDevices) return;
  it->second.device = true;
  --strangers_;
}

void SourceTable::add_stranger(std::string_view sender, std::uint16_t seq) {
  if (strangers_ >= kMaxStrangers) {
    std::erase_if(entries_, [](const auto& entry) { return !entry.second.device; });
    strangers_ = 0;
  }
  entries_.emplace(std::string(sender), Entry{seq, false, std::nullopt});
  ++strangers_;
}

bool SourceTable::extend_stale_run(Entry& entry, std::uint16_t seq, std::chrono::steady_clock::time_point now) {
  auto& run = entry.stale;
  if (!run) {
    run = StaleRun{seq, now};
    return false;
  }
  const std::uint16_t d = sequence_distance(run->last, seq);
  if (d == 0 || d >= 32768) return false;  // a repeat or a late one of the run itself
  if (d > 1) {
    run = StaleRun{seq, now};  // a gap: the count starts again
    return false;
  }
  run->last = seq;
  return now - run->since > kStaleRunTakeover;
}

SourceDecision check_source_sequence(SourceTable& table, std::string_view sender, std::uint16_t seq,
                                     std::chrono::steady_clock::time_point now) {
  const auto it = table.entries_.find(sender);
  if (it == table.entries_.end()) {
    table.add_stranger(sender, seq);
    return SourceDecision::Accept;
  }
  SourceTable::Entry& entry = it->second;
  const auto accept = [&entry, seq] {
    entry.seq = seq;
    entry.stale.reset();
    return SourceDecision::Accept;
  };
  switch (classify_source_step(entry.seq, seq)) {
    case SourceVerdict::Accept:
      return accept();
    case SourceVerdict::Restart:
      add(g_counters.reboots);
      return accept();
    case SourceVerdict::Duplicate:
      add(g_counters.duplicates);
      return SourceDecision::Drop;
    case SourceVerdict::Reorder:
      if (SourceTable::extend_stale_run(entry, seq, now)) {
        add(g_counters.reboots);
        return accept();
      }
      add(g_counters.reorders);
      return SourceDecision::Drop;
  }
  return SourceDecision::Drop;
}

void classify_device_sequence(std::optional<std::uint16_t>& last_seq, std::uint64_t& packets_lost, std::uint16_t seq) {
  if (last_seq) {
    const DeviceStep step = classify_device_step(*last_seq, seq);
    switch (step.kind) {
      case DeviceStep::Kind::InOrder:
        break;
      case DeviceStep::Kind::Duplicate:
        add(g_counters.duplicates);
        break;
      case DeviceStep::Kind::Loss:
        add(g_counters.loss_bursts);
        add(g_counters.packets_lost, step.missing);
        packets_lost = saturating_add(packets_lost, step.missing);
        break;
      case DeviceStep::Kind::Restart:
        add(g_counters.reboots);
        break;
      case DeviceStep::Kind::Reorder:
        add(g_counters.reorders);
        break;
    }
  }
  last_seq = seq;
}

SequenceWindow take_sequence_window() {
  SequenceWindow w;
  w.duplicates = g_counters.duplicates.exchange(0, std::memory_order_relaxed);
  w.reorders = g_counters.reorders.exchange(0, std::memory_order_relaxed);
  w.reboots = g_counters.reboots.exchange(0, std::memory_order_relaxed);
  w.loss_bursts = g_counters.loss_bursts.exchange(0, std::memory_order_relaxed);
  w.packets_lost = g_counters.packets_lost.exchange(0, std::memory_order_relaxed);
  return w;
}

void report_sequence_window() {
  const SequenceWindow w = take_sequence_window();
  if (w.reboots != 0 || w.loss_bursts != 0 || w.packets_lost != 0) {
    VLZ_WARN(kTarget, "MONITORING anomalies (1 s window) — real loss or reboot", {"duplicates", w.duplicates},
             {"reorders", w.reorders}, {"reboots", w.reboots}, {"loss_bursts", w.loss_bursts},
             {"packets_lost", w.packets_lost});
  } else if (w.duplicates != 0 || w.reorders != 0) {
    VLZ_TRACE(kTarget, "MONITORING path-multiplex noise (1 s window) — Hyper-V/WSL bridge",
              {"duplicates", w.duplicates}, {"reorders", w.reorders});
  }
}

}  // namespace vlz::protocol
