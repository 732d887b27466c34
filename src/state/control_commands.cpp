#include "state/control_commands.hpp"

#include <fmt/format.h>

#include "log/log.hpp"
#include "state/log_target.hpp"

namespace vlz::state {

protocol::ControlPacket IncfgCommand::packet() const { return protocol::encode_control_incfg(channel, word); }

void IncfgCommand::log_sent(std::string_view target) const {
  VLZ_DEBUG_PER_SOURCE(target, kStateTarget, kKind.sent, {"target", target}, {"channel", channel},
                       {"incfg", fmt::format("0x{:04x}", word)});
}

void IncfgCommand::warn_skipped(std::string_view address) const {
  VLZ_WARN_PER_SOURCE(address, kStateTarget, kKind.skipped, {"address", address}, {"channel", channel});
}

void IncfgCommand::trace_coalesced(std::string_view address) const {
  VLZ_TRACE_PER_SOURCE(address, kStateTarget, "TX: CONTROL incfg coalesced (trailing flush already pending)",
                       {"address", address}, {"channel", channel}, {"incfg", fmt::format("0x{:04x}", word)});
}

protocol::ControlPacket PdbCommand::packet() const { return protocol::encode_control_pdb(channel, pdb); }

void PdbCommand::log_sent(std::string_view target) const {
  // The gain as it goes on the wire (0 is sent as 1), high byte first.
  const auto bytes = packet();
  VLZ_DEBUG_PER_SOURCE(target, kStateTarget, kKind.sent, {"target", target}, {"channel", channel},
                       {"pdb", fmt::format("0x{:02x}{:02x}", bytes[3], bytes[4])});
}

void PdbCommand::trace_coalesced(std::string_view address) const {
  VLZ_TRACE_PER_SOURCE(address, kStateTarget, "TX: CONTROL pdb coalesced (trailing flush already pending)",
                       {"address", address}, {"channel", channel}, {"pdb", pdb});
}

protocol::ControlPacket PotCommand::packet() const { return protocol::encode_control_pot(channel, min_db, max_db); }

void PotCommand::log_sent(std::string_view target) const {
  VLZ_DEBUG_PER_SOURCE(target, kStateTarget, kKind.sent, {"target", target}, {"channel", channel}, {"min_db", min_db},
                       {"max_db", max_db});
}

void PotCommand::warn_skipped(std::string_view address) const {
  VLZ_WARN_PER_SOURCE(address, kStateTarget, kKind.skipped, {"address", address}, {"channel", channel});
}

void PotCommand::trace_coalesced(std::string_view address) const {
  VLZ_TRACE_PER_SOURCE(address, kStateTarget, "TX: CONTROL pot coalesced (trailing flush already pending)",
                       {"address", address}, {"channel", channel}, {"min_db", min_db}, {"max_db", max_db});
}

protocol::ControlPacket FsCommand::packet() const { return protocol::encode_control_fs(fs); }

void FsCommand::log_sent(std::string_view target) const {
  VLZ_DEBUG_PER_SOURCE(target, kStateTarget, kKind.sent, {"target", target}, {"fs", fs});
}

void FsCommand::warn_skipped(std::string_view address) const {
  VLZ_WARN_PER_SOURCE(address, kStateTarget, kKind.skipped, {"address", address});
}

void FsCommand::trace_coalesced(std::string_view address) const {
  VLZ_TRACE_PER_SOURCE(address, kStateTarget, "TX: CONTROL fs coalesced (trailing flush already pending)",
                       {"address", address}, {"fs", fs});
}

protocol::ControlPacket LedCommand::packet() const { return protocol::encode_control_led(led); }

void LedCommand::log_sent(std::string_view target) const {
  VLZ_DEBUG_PER_SOURCE(target, kStateTarget, kKind.sent, {"target", target}, {"led", led});
}

void LedCommand::warn_skipped(std::string_view address) const {
  VLZ_WARN_PER_SOURCE(address, kStateTarget, kKind.skipped, {"address", address});
}

void LedCommand::trace_coalesced(std::string_view address) const {
  VLZ_TRACE_PER_SOURCE(address, kStateTarget, "TX: CONTROL led coalesced (trailing flush already pending)",
                       {"address", address}, {"led", led});
}

protocol::ControlPacket PotLockCommand::packet() const { return protocol::encode_control_pot_lock(locked); }

void PotLockCommand::log_sent(std::string_view target) const {
  VLZ_DEBUG_PER_SOURCE(target, kStateTarget, kKind.sent, {"target", target}, {"locked", locked});
}

void PotLockCommand::warn_skipped(std::string_view address) const {
  VLZ_WARN_PER_SOURCE(address, kStateTarget, kKind.skipped, {"address", address});
}

void PotLockCommand::trace_coalesced(std::string_view address) const {
  VLZ_TRACE_PER_SOURCE(address, kStateTarget, "TX: CONTROL pot_lock coalesced (trailing flush already pending)",
                       {"address", address}, {"locked", locked});
}

protocol::ControlPacket MrefCommand::packet() const { return protocol::encode_control_mref(index, value); }

void MrefCommand::log_sent(std::string_view target) const {
  VLZ_DEBUG_PER_SOURCE(target, kStateTarget, kKind.sent, {"target", target}, {"index", index}, {"value", value});
}

void MrefCommand::warn_skipped(std::string_view address) const {
  VLZ_WARN_PER_SOURCE(address, kStateTarget, kKind.skipped, {"address", address});
}

void MrefCommand::trace_coalesced(std::string_view address) const {
  VLZ_TRACE_PER_SOURCE(address, kStateTarget, "TX: CONTROL mref coalesced (trailing flush already pending)",
                       {"address", address}, {"index", index}, {"value", value});
}

}  // namespace vlz::state
