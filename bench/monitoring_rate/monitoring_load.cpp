// Load generator of the MONITORING rate benchmark: many simulated devices, one source address each,
// multicasting 116-byte MONITORING datagrams to the device group at a paced total rate.
//
// Usage: monitoring_load [--threads T] ADDRESS...   (run inside the devices' network namespace)
// Each line "RATE SECONDS [live]" on standard input sends RATE datagrams per second in all for
// SECONDS seconds, spread evenly over the addresses, and answers one JSON line
// {"sent":N,"seconds":S}. Without "live" the datagrams carry no meter reading; with it every
// channel's peak and hold move as programme material does (programme_meters.hpp).
// Sequence numbers and meters go on from step to step, one set per address, as a device's would.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "monitoring_source.hpp"
#include "programme_meters.hpp"
#include "util/constants.hpp"

namespace {

using namespace vlz::bench;

constexpr auto kTick = std::chrono::microseconds(100);

// Owned by the thread that sends for it.
struct Source {
  Source(int descriptor, std::uint32_t number) : fd(descriptor) {
    for (int i = 0; i < kChannels; ++i) meters.emplace_back(number * kChannels + static_cast<std::uint32_t>(i));
  }

  // The next step of every channel's meters, or no reading at all.
  void set_meters(bool live) {
    for (int i = 0; i < kChannels; ++i) {
      ProgrammeMeter& meter = meters[static_cast<std::size_t>(i)];
      if (live) meter.step();
      put16(&datagram[53 + 2 * i], live ? static_cast<std::uint16_t>(meter.peak()) : kNoReading);
      put16(&datagram[69 + 2 * i], live ? static_cast<std::uint16_t>(meter.hold()) : kNoReading);
    }
  }

  int fd;
  std::uint16_t seq = 0;
  std::vector<ProgrammeMeter> meters;
  std::array<std::uint8_t, kDatagramSize> datagram = base_datagram();
};

// Sends `rate` datagrams per second over `sources`, round robin, for `seconds`; returns the count.
std::uint64_t send_share(std::vector<Source*> sources, double rate, double seconds, bool live,
                         const sockaddr_in& group) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const auto end = start + std::chrono::duration<double>(seconds);
  std::uint64_t sent = 0;
  std::size_t next = 0;
  for (auto tick = start; tick < end; tick += kTick) {
    std::this_thread::sleep_until(tick);
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const auto due = static_cast<std::uint64_t>(rate * std::min(elapsed, seconds));
    for (; sent < due; ++sent) {
      // A rate beyond what this sender reaches must not stretch the span: what is sent by its end
      // is the rate achieved, so the caller sees the limit instead of waiting for the whole count.
      if (sent % 64 == 0 && Clock::now() >= end) return sent;
      Source& source = *sources[next];
      next = (next + 1) % sources.size();
      put16(&source.datagram[1], source.seq++);
      source.set_meters(live);
      if (sendto(source.fd, source.datagram.data(), source.datagram.size(), 0,
                 reinterpret_cast<const sockaddr*>(&group), sizeof group) < 0) {
        std::fprintf(stderr, "monitoring_load: sendto: %s\n", std::strerror(errno));
        return sent;
      }
    }
  }
  return sent;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned threads = 1;
  std::vector<Source> sources;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--threads" && i + 1 < argc) {
      threads = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
      continue;
    }
    const int fd = open_source(arg);
    if (fd < 0) {
      std::fprintf(stderr, "monitoring_load: cannot send from %s: %s\n", arg.c_str(), std::strerror(errno));
      return 1;
    }
    sources.emplace_back(fd, static_cast<std::uint32_t>(sources.size()));
  }
  if (sources.empty()) {
    std::fprintf(stderr, "usage: monitoring_load [--threads T] ADDRESS...\n");
    return 2;
  }
  threads = std::min<unsigned>(threads, static_cast<unsigned>(sources.size()));
  sockaddr_in group{};
  group.sin_family = AF_INET;
  group.sin_port = htons(vlz::kDevicePort);
  inet_pton(AF_INET, std::string(vlz::kMonitoringGroup).c_str(), &group.sin_addr);

  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream fields(line);
    double rate = 0;
    double seconds = 0;
    std::string mode;
    if (!(fields >> rate >> seconds)) break;
    const bool live = fields >> mode && mode == "live";
    std::vector<std::uint64_t> counts(threads);
    std::vector<std::thread> senders;
    for (unsigned t = 0; t < threads; ++t) {
      std::vector<Source*> share;
      for (std::size_t s = t; s < sources.size(); s += threads) share.push_back(&sources[s]);
      const double share_rate = rate * static_cast<double>(share.size()) / static_cast<double>(sources.size());
      senders.emplace_back([&counts, t, share, share_rate, seconds, live, &group] {
        counts[t] = send_share(share, share_rate, seconds, live, group);
      });
    }
    std::uint64_t sent = 0;
    for (unsigned t = 0; t < threads; ++t) {
      senders[t].join();
      sent += counts[t];
    }
    std::printf("{\"sent\":%llu,\"seconds\":%.3f}\n", static_cast<unsigned long long>(sent), seconds);
    std::fflush(stdout);
  }
  for (const Source& source : sources) close(source.fd);
  return 0;
}
