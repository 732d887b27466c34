// static: requests per second for /index.html and for the largest embedded file, with keep-alive
// connections (wrk), through the program's web server and through nginx serving the same files
// from disk on another loopback port; one run of each, side by side, and their ratio.
//
// Usage: bench_static [--seconds N]   (other arguments are ignored)
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "http/embedded_files.hpp"
#include "http/serve_web.hpp"
#include "log/detached.hpp"
#include "nginx_process.hpp"
#include "state/app_state.hpp"
#include "util/hot_thread.hpp"
#include "wrk_run.hpp"
#include "ws/ws_service.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vlz;

// The program's requests per second divided by nginx's must reach this for each file. For example,
// 40000 against 70000 gives 0.57, which meets it.
constexpr double kGoal = 0.5;
// The same number of worker threads for the program as worker processes for nginx.
constexpr int kWorkers = 2;

// Sends nothing; thread-safe.
class NoSender final : public state::ControlSender {
 public:
  asio::awaitable<std::error_code> send(asio::ip::udp::endpoint, protocol::ControlPacket,
                                        asio::ip::address_v4) override {
    co_return std::error_code{};
  }
};

// The program's web server over the embedded front-end, on its own threads.
class ProgramServer {
 public:
  // Binding to port 0 lets the system choose the port, and `port` reads it back. A bind failure
  // throws. The WebSocket service runs on `hot_`, which is declared before `io_`: it is
  // constructed before the listener gets its executor and destroyed after `io_`.
  ProgramServer() {
    state::StateServices services;
    services.clock = std::make_shared<util::SteadyClock>();
    services.control = std::make_shared<NoSender>();
    services.list_interfaces = [] { return std::vector<net::InterfaceRecord>{}; };
    auto events = std::make_shared<wire::EventChannel>();
    auto state = state::AppState::create(std::move(services), events);
    auto acceptor = http::bind_listener(io_.get_executor(), {asio::ip::make_address_v4("127.0.0.1"), 0});
    if (!acceptor) throw std::runtime_error("cannot listen: " + acceptor.error().message());
    port = acceptor->local_endpoint().port();
    auto listener = http::run_listener(std::move(*acceptor), state, http::embedded_files(),
                                       ws::start_ws_service(state, events, hot_.executor()));
    // Reports how the listener ended through the detached logger.
    auto stopped = [](std::exception_ptr error, const Result<void>&) { log::detached("web server")(error); };
    asio::co_spawn(io_, std::move(listener), std::move(stopped));
    for (int i = 0; i < kWorkers; ++i) threads_.emplace_back([this] { io_.run(); });
  }
  // `stop()` makes `run()` return on every worker thread, so the joins can finish.
  ~ProgramServer() {
    io_.stop();
    for (auto& t : threads_) t.join();
  }

  std::uint16_t port = 0;

 private:
  util::HotThread hot_;
  asio::io_context io_;
  std::vector<std::thread> threads_;
};

// Writes every embedded file below `root`, so nginx serves the very bytes the program serves.
void write_files(const fs::path& root) {
  for (const auto& asset : http::embedded_files()) {
    const fs::path file = root / std::string(asset.path);
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary)
        .write(asset.content.data(), static_cast<std::streamsize>(asset.content.size()));
  }
}

// `max_element` returns the first of several equally large files. The table must not be empty,
// which `main` checks first.
std::string largest_file() {
  const auto table = http::embedded_files();
  const auto largest = std::max_element(
      table.begin(), table.end(), [](const auto& a, const auto& b) { return a.content.size() < b.content.size(); });
  return std::string(largest->path);
}

// The loop stops one short of `argc`, so a trailing "--seconds" with no value is ignored. A value
// that is not a number, or is below 1, becomes 1: "--seconds 0" gives 1 second. With no flag the
// default is 5.
int seconds_from(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--seconds") == 0) return std::max(1, std::atoi(argv[i + 1]));
  }
  return 5;
}

}  // namespace

int main(int argc, char** argv) {
  if (http::embedded_files().empty()) {
    std::fprintf(stderr, "the embedded front-end is empty\n");
    return 1;
  }
  // `mkdtemp` replaces the X's in place, which is why the template is a writable array.
  char work_template[] = "/tmp/vlz-bench-static-XXXXXX";
  if (::mkdtemp(work_template) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path work = work_template;
  const fs::path root = work / "dist";
  write_files(root);

  vlz::bench::WrkSettings settings;
  settings.seconds = seconds_from(argc, argv);
  bool met = true;
  {
    const ProgramServer program;
    const std::uint16_t nginx_port = vlz::bench::free_port();
    auto nginx = vlz::bench::NginxProcess::start(work, root, nginx_port, kWorkers);
    // Returning here also destroys `program`, which stops its threads.
    if (!nginx) {
      fs::remove_all(work);
      return 1;
    }
    std::printf("%d program threads, %d nginx workers; wrk: %d threads, %d keep-alive connections, %d s per run\n",
                kWorkers, kWorkers, settings.threads, settings.connections, settings.seconds);
    // If index.html is itself the largest file, it is measured twice.
    for (const std::string& path : {std::string("index.html"), largest_file()}) {
      const auto size = http::find_embedded_asset(http::embedded_files(), path)->content.size();
      const auto ours = vlz::bench::run_wrk("http://127.0.0.1:" + std::to_string(program.port) + "/" + path, settings);
      const auto theirs = vlz::bench::run_wrk("http://127.0.0.1:" + std::to_string(nginx_port) + "/" + path, settings);
      // A failed run, or one with socket errors or non-2xx answers, marks the goal as missed but
      // still goes on to the next file.
      if (!ours || !theirs || !ours->all_ok || !theirs->all_ok) {
        met = false;
        continue;
      }
      const double ratio = ours->requests_per_second / theirs->requests_per_second;
      std::printf(
          "/%s (%zu bytes): program %.0f req/s (%.1f MiB/s), nginx %.0f req/s (%.1f MiB/s), ratio %.2f (goal %.1f)\n",
          path.c_str(), size, ours->requests_per_second, ours->transfer_mib_per_second, theirs->requests_per_second,
          theirs->transfer_mib_per_second, ratio, kGoal);
      // Once any file misses the goal, `met` stays false.
      met = met && ratio >= kGoal;
    }
  }
  fs::remove_all(work);
  return met ? 0 : 1;
}
