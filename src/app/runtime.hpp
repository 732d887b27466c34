#pragma once
// The asynchronous runtime: one io_context run by a pool of worker threads for every task, a
// separate thread pool for blocking work (the DNS-SD event queue, waits that must not stall a
// worker), and the hot thread, which carries MONITORING reception and the writes to WebSocket
// clients and nothing else. Thread-safe: executors may be taken and used from any thread. Construction and
// destruction happen on one thread; the program never destroys it (it ends from the event loop).
#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

#include "util/asio.hpp"
#include "util/hot_thread.hpp"

namespace vlz::app {

class Runtime {
 public:
  // At least two workers, one per hardware thread beyond that. Measured against two workers at 64
  // devices x 50 datagrams/s with 11 clients, the CPU time was the same, but with two a worker that
  // the system preempts holds up half the clients long enough to make them fall behind.
  static std::size_t default_worker_count() { return std::max<std::size_t>(2, std::thread::hardware_concurrency()); }
  static constexpr std::size_t kBlockingThreads = 4;

  explicit Runtime(std::size_t workers = default_worker_count(), std::size_t blocking_threads = kBlockingThreads);
  // Stops both pools and joins every thread; tasks still pending are dropped.
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  asio::io_context::executor_type executor() { return io_.get_executor(); }
  asio::thread_pool::executor_type blocking_executor() { return blocking_.get_executor(); }
  asio::io_context::executor_type hot_executor() { return hot_.executor(); }
  std::size_t worker_count() const { return workers_.size(); }

 private:
  void run_worker();

  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> keep_running_;
  asio::thread_pool blocking_;
  util::HotThread hot_;
  std::vector<std::thread> workers_;
};

}  // namespace vlz::app
