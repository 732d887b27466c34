// ws_fanout: 100 WebSocket clients on loopback, every state event reaching every client. The
// program's web server against a minimal Beast broadcaster that writes the same frames,
// pre-encoded, to the same 100 clients; three runs of each, side by side. Both servers deliver
// about as many frames per second as the benchmark's own readers take, so they are judged by the
// CPU time each spends per delivered frame; events per second and the program's resident memory
// with its 100 clients are shown beside it. Each server runs in a child process of its own.
//
// Usage: bench_ws_fanout [--events N]   (other arguments are ignored)
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/runtime.hpp"
#include "fanout_clients.hpp"
#include "fanout_shared.hpp"

namespace {

using namespace vlz::bench;
using Clock = std::chrono::steady_clock;

// The program may spend at most this share of the broadcaster's CPU time per frame.
constexpr double kGoal = 0.67;
constexpr int kRuns = 3;

struct Figures {
  double events_per_second = 0;
  double cpu_ns_per_frame = 0;  // the server process's user and system time, per frame delivered
  double rss_idle_mib = 0;  // with every client connected and greeted, before the first event
  double rss_peak_mib = 0;  // the most the process ever held
  std::uint64_t other_frames = 0;
};

// A /proc/<pid>/status line such as VmRSS, in MiB.
double status_mib(pid_t pid, const std::string& key) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key + ":", 0) == 0) return std::strtod(line.c_str() + key.size() + 1, nullptr) / 1024.0;
  }
  return 0;
}

// The user and system time the process has used so far, all its threads together.
std::chrono::nanoseconds cpu_time(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The command name in parentheses may hold spaces; the fields are counted from its end.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  // State is field 3; utime and stime are fields 14 and 15.
  for (int i = 3; i < 14; ++i) fields >> field;
  unsigned long long utime = 0;
  unsigned long long stime = 0;
  fields >> utime >> stime;
  const double ticks_per_second = static_cast<double>(sysconf(_SC_CLK_TCK));
  return std::chrono::nanoseconds(static_cast<std::int64_t>(static_cast<double>(utime + stime) * 1e9 / ticks_per_second));
}

template <class Done>
bool wait_until(Done done, std::chrono::seconds limit) {
  const auto until = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

std::uint64_t sum_others(const Shared& shared) {
  std::uint64_t sum = 0;
  for (const auto& r : shared.received) sum += r.others.load();
  return sum;
}

// Runs one server in a child process and the clients here. `greeting` frames per client come
// before the first event.
std::optional<Figures> measure(Shared* shared, void (*server)(Shared&, std::size_t), std::uint64_t events,
                               std::uint64_t greeting, std::size_t server_threads, std::size_t client_threads) {
  new (shared) Shared();
  shared->events = events;
  const pid_t child = fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    server(*shared, server_threads);
    _exit(0);
  }
  Figures figures;
  bool ok = wait_until([&] { return shared->port.load() != 0; }, std::chrono::seconds(10));
  if (ok) {
    FanoutClients clients(*shared, shared->port.load(), client_threads);
    ok = wait_until([&] { return sum_others(*shared) >= greeting * kClients; }, std::chrono::seconds(30));
    figures.rss_idle_mib = status_mib(child, "VmRSS");
    const auto cpu_at_start = cpu_time(child);
    const auto start = Clock::now();
    shared->start = true;
    ok = ok && wait_until([&] { return shared->slowest() >= events; }, std::chrono::seconds(300));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    figures.events_per_second = static_cast<double>(events) / seconds;
    const auto cpu_used = cpu_time(child) - cpu_at_start;
    figures.cpu_ns_per_frame = static_cast<double>(cpu_used.count()) / static_cast<double>(events * kClients);
    figures.rss_peak_mib = status_mib(child, "VmHWM");
    figures.other_frames = sum_others(*shared) - greeting * kClients;
    if (!ok) {
      for (std::size_t i = 0; i < kClients; ++i) {
        const auto& r = shared->received[i];
        if (r.events.load() < events)
          std::printf("client %zu stopped at %llu events and %llu other frames\n", i,
                      static_cast<unsigned long long>(r.events.load()), static_cast<unsigned long long>(r.others.load()));
      }
    }
  }
  shared->stop = true;
  shared->start = true;  // a server that never started must still get to its end
  int status = 0;
  waitpid(child, &status, 0);
  if (!ok) return std::nullopt;
  return figures;
}

void print(const char* name, const Figures& f) {
  std::printf(
      "%-10s %7.0f ns CPU per frame  %9.0f events/s (%10.0f frames/s)  resident %6.1f MiB with %zu clients, "
      "peak %6.1f MiB\n",
      name, f.cpu_ns_per_frame, f.events_per_second, f.events_per_second * kClients, f.rss_idle_mib, kClients,
      f.rss_peak_mib);
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t events = 20000;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--events") == 0) events = std::strtoull(argv[i + 1], nullptr, 10);
  }
  // The program's runtime has this many workers; the reference gets as many.
  const std::size_t server_threads = vlz::app::Runtime::default_worker_count();
  const std::size_t client_threads = std::max<std::size_t>(2, std::thread::hardware_concurrency());

  void* memory = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return 2;
  auto* shared = static_cast<Shared*>(memory);

  std::printf(
      "ws_fanout: %zu clients, %llu events of %zu bytes, at most %llu in flight; %zu server and %zu client threads\n",
      kClients, static_cast<unsigned long long>(events), vlz::wire::serialize_server_message(sample_event()).size(),
      static_cast<unsigned long long>(kWindow), server_threads, client_threads);
  // Pairs of runs, the two servers taking turns at going first, so a drift in the machine's load
  // favours neither. The program greets each client with DeviceList, InterfaceList and
  // ChannelNamesSnapshot.
  std::vector<double> ratios;      // CPU per frame
  std::vector<double> throughput;  // events per second
  for (int run = 0; run < kRuns; ++run) {
    std::optional<Figures> program;
    std::optional<Figures> reference;
    if (run % 2 == 0) {
      program = measure(shared, run_program_server, events, 3, server_threads, client_threads);
      reference = measure(shared, run_reference_server, events, 0, server_threads, client_threads);
    } else {
      reference = measure(shared, run_reference_server, events, 0, server_threads, client_threads);
      program = measure(shared, run_program_server, events, 3, server_threads, client_threads);
    }
    if (!program || !reference) {
      std::printf("FAIL: a run did not complete\n");
      return 1;
    }
    std::printf("run %d\n", run + 1);
    print("program", *program);
    print("reference", *reference);
    if (program->other_frames != 0 || reference->other_frames != 0) {
      std::printf("FAIL: %llu unexpected frames (a client lagged)\n",
                  static_cast<unsigned long long>(program->other_frames + reference->other_frames));
      return 1;
    }
    ratios.push_back(program->cpu_ns_per_frame / reference->cpu_ns_per_frame);
    throughput.push_back(program->events_per_second / reference->events_per_second);
  }
  std::sort(ratios.begin(), ratios.end());
  std::sort(throughput.begin(), throughput.end());
  const double median = ratios[ratios.size() / 2];
  const bool ok = median <= kGoal;
  std::printf("events/s, program / reference: %.2f/%.2f/%.2f (min/median/max of %d runs)\n", throughput.front(),
              throughput[throughput.size() / 2], throughput.back(), kRuns);
  std::printf(
      "CPU per frame, program / reference: %.2f/%.2f/%.2f (min/median/max of %d runs; need a median <= %.2f)  %s\n",
      ratios.front(), median, ratios.back(), kRuns, kGoal, ok ? "ok" : "FAIL");
  return ok ? 0 : 1;
}
