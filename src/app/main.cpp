// Entry point of vl-zaderivezu.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "log/log.hpp"

namespace {

constexpr int kStartupFailure = 101;
constexpr const char* kVersion = "1.0.0";

// A write to a closed socket must report an error, not end the process; and a closed standard
// descriptor must not be reused by the first file or socket we open.
void prepare_process() {
  std::signal(SIGPIPE, SIG_IGN);
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1) {
      const int opened = open("/dev/null", O_RDWR);
      if (opened != fd && opened >= 0) {
        dup2(opened, fd);
        close(opened);
      }
    }
  }
}

}  // namespace

int main() {
  prepare_process();
  auto logging = vlz::log::init_logging();
  if (!logging) {
    std::fprintf(stderr, "%s\n", logging.error().c_str());
    return kStartupFailure;
  }
  VLZ_INFO("vl_zaderivezu", "Starting VL Zaderivezu", {"version", kVersion},
           {"log_dir", logging->log_dir.string()});
  return 0;
}
