#pragma once
// Numbers for threads as the JSON line shows them: each thread draws the next number the first
// time it asks and keeps it for the life of the process. Thread-safe.
#include <cstdint>

namespace vlz::log {

std::uint64_t current_thread_number();

}  // namespace vlz::log
