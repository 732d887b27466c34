#pragma once
// The two ways the process ends. Neither runs destructors or exit handlers, which would race the
// worker threads that are still running. Any thread.
#include <memory>
#include <string_view>

#include "log/log.hpp"

namespace vlz::app {

inline constexpr int kStartupFailureStatus = 101;

// Flushes standard output and standard error and ends the process at once with `status`.
[[noreturn]] void exit_process(int status);

// A failure before the event loop runs: writes `message` and a line feed to standard error,
// releases the log guard (if any) so queued lines reach the log file, and exits with status 101.
[[noreturn]] void exit_after_startup_failure(std::string_view message, std::unique_ptr<log::LogGuard> guard);

}  // namespace vlz::app
