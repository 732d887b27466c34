#pragma once
// The log file's line for one event: one compact JSON object and a line feed. Pure function.
#include <cstdint>
#include <string>

#include "log/event.hpp"
#include "util/json_writer.hpp"

namespace vlz::log {

// Keys in order: timestamp (UTC, six fraction digits), level, fields (message first, then each
// field in order), target, filename and line_number when the event has them, threadId.
void append_json_line(std::string& out, const Event& event, json::SysTime time, std::uint64_t thread_number);

}  // namespace vlz::log
