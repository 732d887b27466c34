/*
 * Filters MONITORING sequence numbers per sender and counts loss per device, feeding five
 * process-wide atomic counters. check_source_sequence matches each number against the sender's
 * entry and the runs kept beside it, and the Standing it returns drives classify_device_sequence,
 * which counts steps against a DeviceNumbering. take_sequence_window drains the counters and
 * report_sequence_window logs them. All comparisons use 16-bit wrap-around distance, so 65535 to 0
 * is a step of one.
 */
#include "protocol/sequence.hpp"

#include <algorithm>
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

// Relaxed order is enough: no counter's value orders any other memory access, and the five are
// never read as one snapshot.
void add(std::atomic<std::uint64_t>& counter, std::uint64_t n = 1) { counter.fetch_add(n, std::memory_order_relaxed); }

// Clamps instead of wrapping: with a at the maximum minus 10 and b = 20, room is 10 and the result
// stays at the maximum.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - a;
  return b > room ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

}  // namespace

// Examples: 65535 to 2 is distance 3, Accept; 5000 to 40 is distance 60576, Restart since 5000 >=
// 1001 and 40 <= 99; 50 to 40 is distance 65526, Reorder.
SourceVerdict classify_source_step(std::uint16_t previous, std::uint16_t next) {
  const std::uint16_t d = sequence_distance(previous, next);
  if (d == 0) return SourceVerdict::Duplicate;
  if (d < 32768) return SourceVerdict::Accept;
  return is_sequence_restart(previous, next) ? SourceVerdict::Restart : SourceVerdict::Reorder;
}

// Same half-circle split as the source rule, but a forward step above one is Loss with the skipped
// numbers: 10 to 14 is distance 4, so 3 missing.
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
  // Skips unknown senders and ones already marked; entries_.size() - strangers_ is the number of
  // marked entries, so at most kMaxDevices are marked.
  if (it == entries_.end() || it->second.device || entries_.size() - strangers_ >= kMaxDevices) return;
  it->second.device = true;
  --strangers_;
}

void SourceTable::add_stranger(std::string_view sender, std::uint16_t seq) {
  // Drops every unmarked entry at once, so the map never holds more than kMaxStrangers unmarked
  // entries while marked devices stay.
  if (strangers_ >= kMaxStrangers) {
    std::erase_if(entries_, [](const auto& entry) { return !entry.second.device; });
    strangers_ = 0;
  }
  entries_.emplace(std::string(sender), Entry{.seq = seq});
  ++strangers_;
}

namespace {

// `next` is `reference` or lies ahead of it, by the half-circle rule.
bool at_or_ahead(std::uint16_t reference, std::uint16_t next) { return sequence_distance(reference, next) < 32768; }

bool delivered_beside(SourceVerdict verdict) {
  return verdict == SourceVerdict::Accept || verdict == SourceVerdict::Restart;
}

}  // namespace

void SourceTable::start_run(Entry& entry, std::uint16_t seq, std::chrono::steady_clock::time_point now) {
  if (entry.runs.size() >= kMaxRuns) {
    entry.runs.erase(std::min_element(entry.runs.begin(), entry.runs.end(),
                                      [](const Run& a, const Run& b) { return a.heard < b.heard; }));
  }
  entry.runs.push_back(Run{.first = seq,
                           .last = seq,
                           .own_at_first = entry.own,
                           .own_at_last = entry.own,
                           .since = now,
                           .alone_since = now,
                           .heard = entry.heard});
}

std::optional<Standing> SourceTable::extend_run(Entry& entry, Run& run, std::uint16_t seq, SourceVerdict verdict,
                                                std::chrono::steady_clock::time_point now) {
  // The caller guarantees a distance of at least 1; from last 100 to seq 104 the distance is 4, so
  // one gap of 3 missing.
  const std::uint16_t gap = sequence_distance(run.last, seq) - 1;
  if (gap > 0) {
    run.missing += gap;
    ++run.gaps;
  }
  run.last = seq;
  ++run.count;
  run.heard = entry.heard;
  // Nothing of the sender's numbering came since the run's previous datagram.
  const bool uninterrupted = run.own_at_last == entry.own;
  run.own_at_last = entry.own;
  if (!uninterrupted) run.alone_since = now;

  // Example: since 150 ms ago, own_at_first 10, entry.own 14 and count 9 outrun the numbering
  // because 9 > 2 * 4.
  const bool outran = now - run.since > kTakeoverSpan && run.count > kTakeoverRatio * (entry.own - run.own_at_first);
  const bool alone = now - run.alone_since > kTakeoverSpan;
  if (outran || alone) {
    // An earlier numbering taken back counts as a restart, as one under 100 did when it began.
    if (classify_source_step(entry.seq, run.first) == SourceVerdict::Reorder) add(g_counters.reboots);
    const Standing took{.kind = Standing::Kind::TakeOver, .first = run.first, .missing = run.missing, .gaps = run.gaps};
    entry.seq = seq;
    entry.runs.erase(entry.runs.begin() + (&run - entry.runs.data()));
    return took;
  }
  // While the sender's numbering has been quiet since the run began, a run ahead of it is delivered
  // as it comes (a device that jumped ahead); once the numbering went on beside it, the run is a
  // second sender in the same name, and only its first datagram passed.
  if (delivered_beside(verdict) && entry.own == run.own_at_first) return Standing{.kind = Standing::Kind::Stray};
  // The datagram is dropped either way, but only a number behind the sender's numbering counts as
  // a reorder.
  if (verdict == SourceVerdict::Reorder) add(g_counters.reorders);
  return std::nullopt;
}

std::optional<Standing> check_source_sequence(SourceTable& table, std::string_view sender, std::uint16_t seq,
                                              std::chrono::steady_clock::time_point now) {
  const auto it = table.entries_.find(sender);
  if (it == table.entries_.end()) {
    table.add_stranger(sender, seq);
    return Standing{.kind = Standing::Kind::First};
  }
  SourceTable::Entry& entry = it->second;
  ++entry.heard;
  const SourceVerdict verdict = classify_source_step(entry.seq, seq);
  if (verdict == SourceVerdict::Duplicate) {
    add(g_counters.duplicates);
    return std::nullopt;
  }
  if (sequence_distance(entry.seq, seq) == 1) {
    entry.seq = seq;
    ++entry.own;
    return Standing{.kind = Standing::Kind::Next};
  }

  // The run this number continues most closely; of two as close, the one heard from last.
  SourceTable::Run* continued = nullptr;
  for (SourceTable::Run& run : entry.runs) {
    const std::uint16_t d = sequence_distance(run.last, seq);
    // A distance of 0 repeats the run's last number, and one above kRunGap (every number behind
    // included) is too far to continue it.
    if (d < 1 || d > SourceTable::kRunGap) continue;
    if (!continued || d < sequence_distance(continued->last, seq) ||
        (d == sequence_distance(continued->last, seq) && run.heard > continued->heard)) {
      continued = &run;
    }
  }
  if (continued) return SourceTable::extend_run(entry, *continued, seq, verdict, now);

  // A repeat of a run's number, or a late one inside it.
  for (const SourceTable::Run& run : entry.runs) {
    if (!at_or_ahead(run.first, seq) || !at_or_ahead(seq, run.last)) continue;
    // A duplicate only when it equals the run's last and would otherwise pass beside the
    // numbering; anything else inside a run is a reorder.
    add(seq == run.last && delivered_beside(verdict) ? g_counters.duplicates : g_counters.reorders);
    return std::nullopt;
  }

  // A number of its own: as one datagram it stands by the single-step rule, and it may begin a run.
  SourceTable::start_run(entry, seq, now);
  // The run is kept even for a number behind, so a stream below the numbering can later take over,
  // though this datagram is dropped.
  if (verdict == SourceVerdict::Reorder) {
    add(g_counters.reorders);
    return std::nullopt;
  }
  if (verdict == SourceVerdict::Restart) add(g_counters.reboots);
  return Standing{.kind = Standing::Kind::Stray};
}

namespace {

// One step of a device's numbering from `previous` to `next`, counted as the single-step rule says.
void count_device_step(std::uint16_t previous, std::uint16_t next, std::uint64_t& packets_lost) {
  const DeviceStep step = classify_device_step(previous, next);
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

}  // namespace

void classify_device_sequence(DeviceNumbering& numbering, std::optional<std::uint16_t>& last_seq,
                              std::uint64_t& packets_lost, std::uint16_t seq, Standing standing) {
  auto& counted = numbering.counted;
  auto& unconfirmed = numbering.unconfirmed;
  // last_seq follows every accepted datagram, strays included, while counted moves only on First,
  // Next and TakeOver.
  last_seq = seq;
  switch (standing.kind) {
    case Standing::Kind::Stray:
      return;
    case Standing::Kind::First:
      // A number one past counted, or one for a device never counted, becomes counted; an equal
      // one is a duplicate; any other waits in unconfirmed for a Next.
      if (!counted || sequence_distance(*counted, seq) == 1) {
        counted = seq;
        unconfirmed.reset();
      } else if (*counted == seq) {
        add(g_counters.duplicates);
      } else {
        unconfirmed = seq;
      }
      return;
    case Standing::Kind::Next:
      // A Next confirms the waiting number: the step from counted to it is counted first, then the
      // step to seq.
      if (unconfirmed) {
        count_device_step(*counted, *unconfirmed, packets_lost);
        counted = unconfirmed;
        unconfirmed.reset();
      }
      if (counted) count_device_step(*counted, seq, packets_lost);
      counted = seq;
      return;
    case Standing::Kind::TakeOver:
      unconfirmed.reset();
      // The step to the run's first number follows the single-step rule, then the run's own gaps
      // add its lost datagrams between first and seq.
      if (counted) count_device_step(*counted, standing.first, packets_lost);
      if (standing.missing > 0) {
        add(g_counters.loss_bursts, standing.gaps);
        add(g_counters.packets_lost, standing.missing);
        packets_lost = saturating_add(packets_lost, standing.missing);
      }
      counted = seq;
      return;
  }
}

// Each exchange is one atomic read-and-reset, so an add racing with it lands in this window or the
// next and is never lost.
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
