/*
 * A process-wide flag lets only the first request in a quiet second arm a timer; the timer, kept
 * alive by its own handler, clears the flag and trims.
 */
#include "ws/memory_return.hpp"

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <memory>

namespace vlz::ws {
namespace {

constexpr std::chrono::seconds kQuietBeforeTrim{1};

std::atomic<bool> trim_due{false};

}  // namespace

void return_freed_memory_soon(const asio::any_io_executor& executor) {
  if (trim_due.exchange(true)) return;
  auto timer = std::make_shared<asio::steady_timer>(executor, kQuietBeforeTrim);
  timer->async_wait([timer](const boost::system::error_code&) {
    trim_due = false;
    malloc_trim(0);
  });
}

}  // namespace vlz::ws
