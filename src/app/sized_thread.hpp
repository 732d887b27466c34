#pragma once
// Runs one job on a thread of its own with a chosen stack size and waits for it. Any thread.
#include <cstddef>
#include <functional>
#include <string>

#include "util/result.hpp"

namespace vlz::app {

// Starts a thread with `stack_bytes` of stack named `name` (at most 15 bytes are kept), runs
// `job` on it and joins it. Fails with the system's reason when the thread cannot be started;
// `job` must not throw.
Result<void> run_on_new_thread(std::size_t stack_bytes, const std::string& name, std::function<void()> job);

}  // namespace vlz::app
