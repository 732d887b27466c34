/*
 * exit_process flushes both stdio streams itself, because _exit skips that; the start-up failure
 * path writes its message, drops the log guard, then exits through it.
 */
#include "app/process_exit.hpp"

#include <unistd.h>

#include <cstdio>

namespace vlz::app {

void exit_process(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(status);
}

void exit_after_startup_failure(std::string_view message, std::unique_ptr<log::LogGuard> guard) {
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  guard.reset();
  exit_process(kStartupFailureStatus);
}

}  // namespace vlz::app
