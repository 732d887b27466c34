/*
 * Spawns a task whose completion handler stores any exception and then cancels a done token; join
 * waits on that token and turns the stored exception into text.
 */
#include "util/joinable_task.hpp"

#include <stdexcept>

namespace vlz::util {

JoinableTask JoinableTask::spawn(const asio::any_io_executor& executor, asio::awaitable<void> task) {
  auto outcome = std::make_shared<Outcome>();
  auto record_end = [outcome](std::exception_ptr error) {
    {
      std::lock_guard lock(outcome->mutex);
      outcome->error = error;
    }
    // Cancelled only after the error is stored under the mutex, so a joiner woken by done reads
    // the final outcome.
    outcome->done.cancel();
  };
  asio::co_spawn(executor, std::move(task), std::move(record_end));
  return JoinableTask(std::move(outcome));
}

asio::awaitable<std::optional<std::string>> JoinableTask::join() {
  co_await outcome_->done.cancelled();
  std::exception_ptr error;
  {
    std::lock_guard lock(outcome_->mutex);
    error = outcome_->error;
  }
  if (!error) co_return std::nullopt;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    co_return std::string(e.what());
  } catch (...) {
    co_return std::string("task failed with an unknown exception");
  }
}

}  // namespace vlz::util
