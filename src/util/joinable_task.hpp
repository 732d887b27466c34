#pragma once
// A task spawned so that its spawner can wait for its end and learn whether it ended abnormally.
// The handle belongs to the spawner's coroutine; the task runs on its own executor.
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "util/asio.hpp"
#include "util/cancellation.hpp"

namespace vlz::util {

// Owned by the spawner's coroutine; join() once, from that coroutine.
class JoinableTask {
 public:
  static JoinableTask spawn(const asio::any_io_executor& executor, asio::awaitable<void> task);

  // Waits, without a time limit, until the task has ended. Nothing when it returned normally,
  // else the description of its unhandled error.
  asio::awaitable<std::optional<std::string>> join();

 private:
  // Thread-safe: the task's completion writes it, the joiner reads it after `done`.
  struct Outcome {
    CancellationToken done;
    std::mutex mutex;
    std::exception_ptr error;
  };
  explicit JoinableTask(std::shared_ptr<Outcome> outcome) : outcome_(std::move(outcome)) {}

  std::shared_ptr<Outcome> outcome_;
};

}  // namespace vlz::util
