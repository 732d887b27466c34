#include "poller/reception_thread.hpp"

#include <pthread.h>

namespace vlz::poller {

ReceptionThread::ReceptionThread() : thread_([this] { run(); }) {}

ReceptionThread::~ReceptionThread() {
  keep_running_.reset();
  io_.stop();
  thread_.join();
}

void ReceptionThread::run() {
  pthread_setname_np(pthread_self(), "vlz-reception");
  io_.run();
}

}  // namespace vlz::poller
