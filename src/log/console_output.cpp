/*
 * Formats into a per-thread reused buffer, then writes and flushes it under stdout's lock so lines
 * from different threads never interleave.
 */
#include "log/console_output.hpp"

#include <cstdio>
#include <string>

namespace vlz::log {

void write_console_line(const Event& event, json::SysTime time, Colours colours) {
  thread_local std::string line;
  line.clear();
  append_console_line(line, event, time, colours);
  flockfile(stdout);
  fwrite_unlocked(line.data(), 1, line.size(), stdout);
  fflush_unlocked(stdout);
  funlockfile(stdout);
}

}  // namespace vlz::log
