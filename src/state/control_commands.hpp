#pragma once
// The seven kinds of CONTROL packet: the values each is built from, its bytes, the window it is
// coalesced in and the texts of its log lines. Every kind goes through the same coalescing and send
// steps (control_out.hpp) and the same three log functions at the end of this file.
// Plain values and pure functions but for the log lines; any thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "log/log.hpp"
#include "protocol/control.hpp"

namespace vlz::state {

// The log texts of one kind of packet.
struct ControlKind {
  const char* skipped;    // an edit of a device that has sent no MONITORING yet; WARN
  const char* dropped;    // no interface address cached; WARN
  const char* failed;     // the send reported an error; WARN
  const char* sent;       // DEBUG
  const char* coalesced;  // a value held while a trailing flush is pending; TRACE
};

// A 16-bit word as the log lines show it: 0x0213.
std::string word_text(std::uint16_t word);

// Each command's slot() names its coalescing window among the device's windows of its kind: the
// channel, the meter reference, or 0 for a setting of the whole device. values() hands the fields
// that its log lines carry after the device's address or the packet's target to `line`; a command
// of a channel names the channel in its skipped warning too.

struct IncfgCommand {
  static constexpr ControlKind kKind{
      "Skipping CONTROL send — no MONITORING observed yet for this device. Device-owned bits "
      "(power/bypass/link_id) would be wrong.",
      "TX: CONTROL incfg dropped — no active interface IP cached", "TX: CONTROL incfg send failed",
      "TX: CONTROL incfg", "TX: CONTROL incfg coalesced (trailing flush already pending)"};
  std::uint8_t channel;
  std::uint16_t word;

  std::uint8_t slot() const { return channel; }
  protocol::ControlPacket packet() const { return protocol::encode_control_incfg(channel, word); }
  template <class Line>
  void values(Line line) const {
    line(log::Field{"channel", channel}, log::Field{"incfg", word_text(word)});
  }
};

// Gains are only ever sent for devices already heard.
struct PdbCommand {
  static constexpr ControlKind kKind{nullptr, "TX: CONTROL pdb dropped — no active interface IP cached",
                                     "TX: CONTROL pdb send failed", "TX: CONTROL pdb",
                                     "TX: CONTROL pdb coalesced (trailing flush already pending)"};
  std::uint8_t channel;
  std::int16_t pdb;

  std::uint8_t slot() const { return channel; }
  protocol::ControlPacket packet() const { return protocol::encode_control_pdb(channel, pdb); }
  template <class Line>
  void values(Line line) const {
    line(log::Field{"channel", channel}, log::Field{"pdb", pdb});
  }
  // The sent line shows the gain as it went on the wire (0 is sent as 1), high byte first.
  template <class Line>
  void sent_values(Line line) const {
    const auto bytes = packet();
    const auto wire = static_cast<std::uint16_t>(bytes[3] << 8 | bytes[4]);
    line(log::Field{"channel", channel}, log::Field{"pdb", word_text(wire)});
  }
};

struct PotCommand {
  static constexpr ControlKind kKind{"Skipping CONTROL pot send — no MONITORING observed yet",
                                     "TX: CONTROL pot dropped — no active interface IP cached",
                                     "TX: CONTROL pot send failed", "TX: CONTROL pot",
                                     "TX: CONTROL pot coalesced (trailing flush already pending)"};
  std::uint8_t channel;
  std::int8_t min_db;
  std::int8_t max_db;

  std::uint8_t slot() const { return channel; }
  protocol::ControlPacket packet() const { return protocol::encode_control_pot(channel, min_db, max_db); }
  template <class Line>
  void values(Line line) const {
    line(log::Field{"channel", channel}, log::Field{"min_db", min_db}, log::Field{"max_db", max_db});
  }
};

struct FsCommand {
  static constexpr ControlKind kKind{"Skipping CONTROL fs send — no MONITORING observed yet",
                                     "TX: CONTROL fs dropped — no active interface IP cached",
                                     "TX: CONTROL fs send failed", "TX: CONTROL fs",
                                     "TX: CONTROL fs coalesced (trailing flush already pending)"};
  std::uint8_t fs;

  std::uint8_t slot() const { return 0; }
  protocol::ControlPacket packet() const { return protocol::encode_control_fs(fs); }
  template <class Line>
  void values(Line line) const {
    line(log::Field{"fs", fs});
  }
};

// The level as the caller passed it; the packet carries it capped at 100, the log as passed.
struct LedCommand {
  static constexpr ControlKind kKind{"Skipping CONTROL led send — no MONITORING observed yet",
                                     "TX: CONTROL led dropped — no active interface IP cached",
                                     "TX: CONTROL led send failed", "TX: CONTROL led",
                                     "TX: CONTROL led coalesced (trailing flush already pending)"};
  std::uint8_t led;

  std::uint8_t slot() const { return 0; }
  protocol::ControlPacket packet() const { return protocol::encode_control_led(led); }
  template <class Line>
  void values(Line line) const {
    line(log::Field{"led", led});
  }
};

struct PotLockCommand {
  static constexpr ControlKind kKind{"Skipping CONTROL pot_lock send — no MONITORING observed yet",
                                     "TX: CONTROL pot_lock dropped — no active interface IP cached",
                                     "TX: CONTROL pot_lock send failed", "TX: CONTROL pot_lock",
                                     "TX: CONTROL pot_lock coalesced (trailing flush already pending)"};
  bool locked;

  std::uint8_t slot() const { return 0; }
  protocol::ControlPacket packet() const { return protocol::encode_control_pot_lock(locked); }
  template <class Line>
  void values(Line line) const {
    line(log::Field{"locked", locked});
  }
};

struct MrefCommand {
  static constexpr ControlKind kKind{"Skipping CONTROL mref send — no MONITORING observed yet",
                                     "TX: CONTROL mref dropped — no active interface IP cached",
                                     "TX: CONTROL mref send failed", "TX: CONTROL mref",
                                     "TX: CONTROL mref coalesced (trailing flush already pending)"};
  std::uint8_t index;
  std::int16_t value;

  std::uint8_t slot() const { return index; }
  protocol::ControlPacket packet() const { return protocol::encode_control_mref(index, value); }
  template <class Line>
  void values(Line line) const {
    line(log::Field{"index", index}, log::Field{"value", value});
  }
};

// Any one of them, as the coalescing tables hold it.
using ControlCommand =
    std::variant<IncfgCommand, PdbCommand, PotCommand, FsCommand, LedCommand, PotLockCommand, MrefCommand>;

// The log lines that belong to one packet, each kind's held to a rate of its own per device (per
// target for the sent line), with a count of those held back: WARN skipped with the device's
// address (and the channel of a strip's packet), TRACE coalesced with the address and the values,
// DEBUG sent with the target and the values.
void warn_skipped(const ControlCommand& command, std::string_view address);
void trace_coalesced(const ControlCommand& command, std::string_view address);
void log_sent(const ControlCommand& command, std::string_view target);

}  // namespace vlz::state
