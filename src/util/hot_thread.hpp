#pragma once
// The thread that carries the hot path: MONITORING reception and the writing of state events to
// WebSocket clients run on its io_context, and nothing else does, so a datagram never waits in the
// runtime's queue behind HTTP work and the writes of one tick go out together. Thread-safe; the
// destructor stops the context and joins the thread.
#include <exception>
#include <functional>
#include <thread>

#include "util/asio.hpp"

namespace vlz::util {

class HotThread {
 public:
  // Told of every exception that a handler throws, on the hot thread, which then goes on running
  // the others. Without one, such an exception ends the process.
  using OnException = std::function<void(std::exception_ptr)>;

  explicit HotThread(OnException on_exception = {});
  ~HotThread();
  HotThread(const HotThread&) = delete;
  HotThread& operator=(const HotThread&) = delete;

  asio::io_context::executor_type executor() { return io_.get_executor(); }

 private:
  void run();

  OnException on_exception_;
  asio::io_context io_{1};
  asio::executor_work_guard<asio::io_context::executor_type> keep_running_{io_.get_executor()};
  std::thread thread_;
};

}  // namespace vlz::util
