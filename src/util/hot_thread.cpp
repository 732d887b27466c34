#include "util/hot_thread.hpp"

#include <pthread.h>

namespace vlz::util {

HotThread::HotThread() : thread_([this] { run(); }) {}

HotThread::~HotThread() {
  keep_running_.reset();
  io_.stop();
  thread_.join();
}

void HotThread::run() {
  pthread_setname_np(pthread_self(), "vlz-hot");
  io_.run();
}

}  // namespace vlz::util
