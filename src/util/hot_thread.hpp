#pragma once
// A thread of its own for MONITORING reception: an io_context that only the RX sockets and their
// receive tasks use, so a datagram never waits in the runtime's queue behind the writes to
// WebSocket clients. Thread-safe; the destructor stops the context and joins the thread.
#include <thread>

#include "util/asio.hpp"

namespace vlz::poller {

class ReceptionThread {
 public:
  ReceptionThread();
  ~ReceptionThread();
  ReceptionThread(const ReceptionThread&) = delete;
  ReceptionThread& operator=(const ReceptionThread&) = delete;

  asio::io_context::executor_type executor() { return io_.get_executor(); }

 private:
  void run();

  asio::io_context io_{1};
  asio::executor_work_guard<asio::io_context::executor_type> keep_running_{io_.get_executor()};
  std::thread thread_;
};

}  // namespace vlz::poller
