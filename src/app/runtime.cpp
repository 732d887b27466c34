#include "app/runtime.hpp"

#include <algorithm>
#include <exception>
#include <string_view>

#include "log/log.hpp"

namespace vlz::app {
namespace {

void log_caught(std::string_view message, std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    VLZ_ERROR("vl_zaderivezu", message, {"error", std::string_view(e.what())});
  } catch (...) {
    VLZ_ERROR("vl_zaderivezu", message, {"error", "unknown exception"});
  }
}

}  // namespace

Runtime::Runtime(std::size_t workers, std::size_t blocking_threads)
    : keep_running_(asio::make_work_guard(io_)),
      blocking_(std::max<std::size_t>(1, blocking_threads)),
      // A handler that throws must not take a thread, and with it the whole process, down: each
      // is logged and its thread goes on serving the other tasks.
      hot_([](std::exception_ptr error) { log_caught("Hot thread caught an exception", error); }) {
  workers = std::max<std::size_t>(1, workers);
  workers_.reserve(workers);
  for (std::size_t i = 0; i < workers; ++i) workers_.emplace_back([this] { run_worker(); });
}

Runtime::~Runtime() {
  keep_running_.reset();
  io_.stop();
  for (auto& worker : workers_) worker.join();
  blocking_.stop();
  blocking_.join();
}

void Runtime::run_worker() {
  while (true) {
    try {
      io_.run();
      return;
    } catch (...) {
      log_caught("Runtime worker caught an exception", std::current_exception());
    }
  }
}

}  // namespace vlz::app
