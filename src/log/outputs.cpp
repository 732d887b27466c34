#include "log/outputs.hpp"

#include <cstdio>
#include <string>

#include "log/json_line.hpp"
#include "log/rolling_file.hpp"
#include "log/thread_number.hpp"

namespace vlz::log {
namespace {

// One whole line under the standard output's lock, flushed at once; a failed write is skipped.
void write_console(const std::string& line) {
  flockfile(stdout);
  fwrite_unlocked(line.data(), 1, line.size(), stdout);
  fflush_unlocked(stdout);
  funlockfile(stdout);
}

}  // namespace

void ConsoleAndFileSink::record(const Event& event) {
  const auto now = utc_now();
  thread_local std::string console;
  console.clear();
  append_console_line(console, event, now, colours_);
  write_console(console);

  std::string json;
  json.reserve(256);
  append_json_line(json, event, now, current_thread_number());
  channel_->try_send(std::move(json));
}

}  // namespace vlz::log
