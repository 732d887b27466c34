#include "state/control_commands.hpp"

#include <fmt/format.h>

#include <array>
#include <type_traits>

#include "state/log_target.hpp"

namespace vlz::state {
namespace {

// A rate limit for each kind, as if every kind wrote the line from a statement of its own. Never
// destroyed: threads may still write while the process exits.
using KindLimits = std::array<log::RateLimiter, std::variant_size_v<ControlCommand>>;

// Writes `message` with `head` and then the fields that `values` hands to its line, unless the
// filter drops it or `limit` holds it back for `source`.
template <class Values>
void write_line(log::Level level, log::RateLimiter& limit, std::string_view source, std::string_view message,
                log::Field head, const Values& values) {
  if (!log::enabled(level, kStateTarget)) return;
  const auto held_back = limit.admit(source);
  if (!held_back) return;
  values([&](const auto&... fields) {
    log::emit(level, kStateTarget, message, __FILE__, __LINE__, {head, fields...}, *held_back);
  });
}

}  // namespace

std::string word_text(std::uint16_t word) { return fmt::format("0x{:04x}", word); }

void warn_skipped(const ControlCommand& command, std::string_view address) {
  static auto& limits = *new KindLimits;
  std::visit(
      [&](const auto& c) {
        // Gains have no such line: they are only ever sent for devices already heard.
        if constexpr (std::decay_t<decltype(c)>::kKind.skipped != nullptr) {
          write_line(log::Level::Warn, limits[command.index()], address, c.kKind.skipped, {"address", address},
                     [&](auto line) {
                       if constexpr (requires { c.channel; }) {
                         line(log::Field{"channel", c.channel});
                       } else {
                         line();
                       }
                     });
        }
      },
      command);
}

void trace_coalesced(const ControlCommand& command, std::string_view address) {
  static auto& limits = *new KindLimits;
  std::visit(
      [&](const auto& c) {
        write_line(log::Level::Trace, limits[command.index()], address, c.kKind.coalesced, {"address", address},
                   [&](auto line) { c.values(line); });
      },
      command);
}

void log_sent(const ControlCommand& command, std::string_view target) {
  static auto& limits = *new KindLimits;
  std::visit(
      [&](const auto& c) {
        write_line(log::Level::Debug, limits[command.index()], target, c.kKind.sent, {"target", target},
                   [&](auto line) {
                     if constexpr (requires { c.sent_values(line); }) {
                       c.sent_values(line);
                     } else {
                       c.values(line);
                     }
                   });
      },
      command);
}

}  // namespace vlz::state
