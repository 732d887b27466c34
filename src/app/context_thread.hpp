#pragma once
// Builds the application context on a thread of its own with an 8 MiB stack, because the context
// is large, and waits for it. Main thread, once, during start-up.
#include <cstddef>

#include "desktop/app_context.hpp"
#include "util/result.hpp"

namespace vlz::app {

inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

// The error is the whole message for standard error: the thread could not be started, or the
// context could not be made.
Result<desktop::AppContext> build_context_on_own_thread();

}  // namespace vlz::app
