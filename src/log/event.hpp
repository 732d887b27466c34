#pragma once
// One event as the outputs see it: borrowed views, valid only during the emit call.
// Plain data; belongs to the emitting thread.
#include <cstdint>
#include <span>
#include <string_view>

#include "log/log.hpp"

namespace vlz::log {

struct Event {
  Level level;
  std::string_view target;
  std::string_view message;
  std::string_view file;  // empty when the event carries no source file
  std::uint32_t line;     // 0 when it carries no line
  std::span<const Field> fields;
};

}  // namespace vlz::log
