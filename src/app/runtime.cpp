#include "app/runtime.hpp"

#include <algorithm>
#include <exception>

#include "log/log.hpp"

namespace vlz::app {

Runtime::Runtime(std::size_t workers, std::size_t blocking_threads)
    : keep_running_(asio::make_work_guard(io_)), blocking_(std::max<std::size_t>(1, blocking_threads)) {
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
  // A handler that throws must not take the worker, and with it the whole process, down: log it
  // and go on serving the other tasks.
  while (true) {
    try {
      io_.run();
      return;
    } catch (const std::exception& e) {
      VLZ_ERROR("vl_zaderivezu", "Runtime worker caught an exception", {"error", std::string_view(e.what())});
    } catch (...) {
      VLZ_ERROR("vl_zaderivezu", "Runtime worker caught an exception", {"error", "unknown exception"});
    }
  }
}

}  // namespace vlz::app
