#pragma once
// Standard output as the console log: one event's line written whole under the standard output's
// lock and flushed at once; a failed write is skipped. Thread-safe.
#include "log/console_line.hpp"
#include "log/event.hpp"

namespace vlz::log {

void write_console_line(const Event& event, json::SysTime time, Colours colours);

}  // namespace vlz::log
