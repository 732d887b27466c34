#pragma once
// The seven kinds of CONTROL packet, each built from the values a caller passes, with the texts
// and fields of its log events and the window it is coalesced in. Every kind goes through the same
// coalescing and send steps (control_out.hpp). Plain values; any thread.
#include <cstdint>
#include <string_view>
#include <variant>

#include "protocol/control.hpp"

namespace vlz::state {

// The log texts of one kind of packet.
struct ControlKind {
  const char* skipped;  // an edit of a device that has sent no MONITORING yet; WARN
  const char* dropped;  // no interface address cached; WARN
  const char* failed;   // the send reported an error; WARN
  const char* sent;     // DEBUG
};

// Each command's slot() names its coalescing window among the device's windows of its kind: the
// channel, the meter reference, or 0 for a setting of the whole device.

struct IncfgCommand {
  static constexpr ControlKind kKind{
      "Skipping CONTROL send — no MONITORING observed yet for this device. Device-owned bits "
      "(power/bypass/link_id) would be wrong.",
      "TX: CONTROL incfg dropped — no active interface IP cached", "TX: CONTROL incfg send failed",
      "TX: CONTROL incfg"};
  std::uint8_t channel;
  std::uint16_t word;

  std::uint8_t slot() const { return channel; }
  protocol::ControlPacket packet() const;
  void log_sent(std::string_view target) const;
  void warn_skipped(std::string_view address) const;
  void trace_coalesced(std::string_view address) const;
};

// Gains are only ever sent for devices already heard.
struct PdbCommand {
  static constexpr ControlKind kKind{nullptr, "TX: CONTROL pdb dropped — no active interface IP cached",
                                     "TX: CONTROL pdb send failed", "TX: CONTROL pdb"};
  std::uint8_t channel;
  std::int16_t pdb;

  std::uint8_t slot() const { return channel; }
  protocol::ControlPacket packet() const;
  void log_sent(std::string_view target) const;
  void trace_coalesced(std::string_view address) const;
};

struct PotCommand {
  static constexpr ControlKind kKind{"Skipping CONTROL pot send — no MONITORING observed yet",
                                     "TX: CONTROL pot dropped — no active interface IP cached",
                                     "TX: CONTROL pot send failed", "TX: CONTROL pot"};
  std::uint8_t channel;
  std::int8_t min_db;
  std::int8_t max_db;

  std::uint8_t slot() const { return channel; }
  protocol::ControlPacket packet() const;
  void log_sent(std::string_view target) const;
  void warn_skipped(std::string_view address) const;
  void trace_coalesced(std::string_view address) const;
};

struct FsCommand {
  static constexpr ControlKind kKind{"Skipping CONTROL fs send — no MONITORING observed yet",
                                     "TX: CONTROL fs dropped — no active interface IP cached",
                                     "TX: CONTROL fs send failed", "TX: CONTROL fs"};
  std::uint8_t fs;

  std::uint8_t slot() const { return 0; }
  protocol::ControlPacket packet() const;
  void log_sent(std::string_view target) const;
  void warn_skipped(std::string_view address) const;
  void trace_coalesced(std::string_view address) const;
};

// The level as the caller passed it; the packet carries it capped at 100, the log as passed.
struct LedCommand {
  static constexpr ControlKind kKind{"Skipping CONTROL led send — no MONITORING observed yet",
                                     "TX: CONTROL led dropped — no active interface IP cached",
                                     "TX: CONTROL led send failed", "TX: CONTROL led"};
  std::uint8_t led;

  std::uint8_t slot() const { return 0; }
  protocol::ControlPacket packet() const;
  void log_sent(std::string_view target) const;
  void warn_skipped(std::string_view address) const;
  void trace_coalesced(std::string_view address) const;
};

struct PotLockCommand {
  static constexpr ControlKind kKind{"Skipping CONTROL pot_lock send — no MONITORING observed yet",
                                     "TX: CONTROL pot_lock dropped — no active interface IP cached",
                                     "TX: CONTROL pot_lock send failed", "TX: CONTROL pot_lock"};
  bool locked;

  std::uint8_t slot() const { return 0; }
  protocol::ControlPacket packet() const;
  void log_sent(std::string_view target) const;
  void warn_skipped(std::string_view address) const;
  void trace_coalesced(std::string_view address) const;
};

struct MrefCommand {
  static constexpr ControlKind kKind{"Skipping CONTROL mref send — no MONITORING observed yet",
                                     "TX: CONTROL mref dropped — no active interface IP cached",
                                     "TX: CONTROL mref send failed", "TX: CONTROL mref"};
  std::uint8_t index;
  std::int16_t value;

  std::uint8_t slot() const { return index; }
  protocol::ControlPacket packet() const;
  void log_sent(std::string_view target) const;
  void warn_skipped(std::string_view address) const;
  void trace_coalesced(std::string_view address) const;
};

// Any one of them, as the coalescing tables hold it.
using ControlCommand =
    std::variant<IncfgCommand, PdbCommand, PotCommand, FsCommand, LedCommand, PotLockCommand, MrefCommand>;

}  // namespace vlz::state
