/*
 * Runs one io_context on its own named thread, resuming run() after each handler exception that
 * on_exception_ takes.
 */
#include "util/hot_thread.hpp"

#include <pthread.h>

#include <utility>

namespace vlz::util {

// thread_ is declared last, so every member run() uses exists before the thread starts.
HotThread::HotThread(OnException on_exception)
    : on_exception_(std::move(on_exception)), thread_([this] { run(); }) {}

HotThread::~HotThread() {
  keep_running_.reset();
  io_.stop();
  thread_.join();
}

void HotThread::run() {
  pthread_setname_np(pthread_self(), "vlz-hot");
  while (true) {
    try {
      io_.run();
      return;
    } catch (...) {
      if (!on_exception_) throw;
      on_exception_(std::current_exception());
    }
  }
}

}  // namespace vlz::util
