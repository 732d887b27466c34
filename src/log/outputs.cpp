/*
 * Formats each event twice from one time stamp: a text line on the console at once, then a JSON
 * line handed to the writer's channel.
 */
#include "log/outputs.hpp"

#include <string>

#include "log/console_output.hpp"
#include "log/json_line.hpp"
#include "log/rolling_file.hpp"
#include "log/thread_number.hpp"

namespace vlz::log {

void ConsoleAndFileSink::record(const Event& event) {
  // One reading of the clock serves both lines, so the console and the file show the same time.
  const auto now = utc_now();
  write_console_line(event, now, colours_);

  std::string json;
  json.reserve(256);
  append_json_line(json, event, now, current_thread_number());
  channel_->try_send(std::move(json), now);
}

}  // namespace vlz::log
