/*
 * Runs a job on its own pthread with a chosen stack size and blocks until it ends. The name and
 * the job reach the new thread in a Start record on the caller's stack.
 */
#include "app/sized_thread.hpp"

#include <pthread.h>

#include <cstring>

namespace vlz::app {
namespace {

struct Start {
  std::string name;
  std::function<void()> job;
};

void* thread_main(void* arg) {
  auto& start = *static_cast<Start*>(arg);
  // The name is cut to 15 bytes, the longest thread name that fits beside the terminating null.
  pthread_setname_np(pthread_self(), start.name.substr(0, 15).c_str());
  start.job();
  return nullptr;
}

}  // namespace

Result<void> run_on_new_thread(std::size_t stack_bytes, const std::string& name, std::function<void()> job) {
  Start start{name, std::move(job)};
  pthread_attr_t attributes;
  if (const int e = pthread_attr_init(&attributes); e != 0) return fail(std::string(std::strerror(e)));
  int e = pthread_attr_setstacksize(&attributes, stack_bytes);
  pthread_t thread{};
  if (e == 0) e = pthread_create(&thread, &attributes, &thread_main, &start);
  pthread_attr_destroy(&attributes);
  if (e != 0) return fail(std::string(std::strerror(e)));
  // Joining before returning keeps `start` alive for the whole job, since the new thread reads it
  // through a pointer.
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace vlz::app
