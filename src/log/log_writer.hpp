#pragma once
// The log writer thread: takes lines from the channel in order and writes them to the rolling file.
#include <memory>

#include "log/console_line.hpp"
#include "log/line_channel.hpp"
#include "log/log.hpp"
#include "log/rolling_file.hpp"
#include "util/result.hpp"

namespace vlz::log {

// Starts the writer thread (2 MiB stack), which takes `file` with it and runs until a shutdown
// request reaches it. When a day's file reaches its limit, the writer says so once in a WARN event
// of its own, on the console (with `colours`) and as the file's last line of the day. When the
// file refuses a line (a full disk), it says so once on the console, with the error, and once
// more, on the console and in the file, when the file takes lines again, with the number lost
// meanwhile. The guard's
// release queues the shutdown request behind the lines (waiting at most 100 ms for room) and then
// waits at most 1 s for the writer to confirm.
Result<std::unique_ptr<LogGuard>> start_log_writer(std::shared_ptr<LineChannel> channel, RollingFile file,
                                                   Colours colours);

}  // namespace vlz::log
