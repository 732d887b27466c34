// The delay from a MONITORING datagram to its DeviceOnline frame at a WebSocket client: one process
// sends the datagrams of many simulated devices, paced, and reads the program's frames as a client,
// both on the same monotonic clock, and matches each frame to its datagram by address and sequence
// number.
//
// Usage: frame_delay HOST PORT RATE SECONDS ADDRESS...   (run inside the devices' network namespace,
// from where HOST, the program's LAN address, is reached). Sends RATE datagrams per second in all,
// round robin over the addresses, for SECONDS, then prints one JSON line with the delays of the
// frames matched after the first second and the datagrams sent from then on:
// {"sent":N,"matched":N,"p50_ms":..,"p99_ms":..,"max_ms":..}.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "monitoring_source.hpp"
#include "util/constants.hpp"
#include "ws_client_socket.hpp"

namespace {

using namespace vlz::bench;
using Clock = std::chrono::steady_clock;

// Owned by the sending thread, read by the reading thread: when each sequence number of a device
// went out (0 while it has not).
struct Device {
  int fd = -1;
  std::uint16_t seq = 0;
  std::array<std::uint8_t, kDatagramSize> datagram = base_datagram();
  std::vector<std::atomic<std::int64_t>> sent_at = std::vector<std::atomic<std::int64_t>>(65536);
};

std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// The text between `key` and the next `end` in `text`, or empty.
std::string field(std::string_view text, std::string_view key, char end) {
  const auto at = text.find(key);
  if (at == std::string_view::npos) return {};
  const auto from = at + key.size();
  const auto to = text.find(end, from);
  return std::string(text.substr(from, to == std::string_view::npos ? std::string_view::npos : to - from));
}

// Reads frames until `stop`; each DeviceOnline whose datagram's send time is known adds a delay.
void read_frames(int fd, std::string pending, const std::map<std::string, Device*>& devices,
                 const std::atomic<bool>& stop, std::int64_t count_from, std::vector<double>& delays_ms) {
  std::vector<char> chunk(1 << 20);
  while (!stop.load()) {
    // A whole frame: 2, 4 or 10 bytes of header, then the payload (the server masks nothing).
    while (pending.size() >= 2) {
      const auto* b = reinterpret_cast<const unsigned char*>(pending.data());
      std::size_t header = 2;
      std::uint64_t size = b[1] & 0x7f;
      if (size == 126) {
        header = 4;
        if (pending.size() < header) break;
        size = (std::uint64_t{b[2]} << 8) | b[3];
      } else if (size == 127) {
        header = 10;
        if (pending.size() < header) break;
        size = 0;
        for (int i = 0; i < 8; ++i) size = (size << 8) | b[2 + i];
      }
      if (pending.size() < header + size) break;
      const std::string_view payload(pending.data() + header, size);
      const std::int64_t arrived = now_ns();
      if (payload.starts_with(R"({"type":"DeviceOnline",)")) {
        const auto device = devices.find(field(payload, R"("address":")", '"'));
        const std::string seq = field(payload, R"("last_seq":)", ',');
        if (device != devices.end() && !seq.empty() && seq != "null") {
          const std::int64_t sent = device->second->sent_at[std::stoul(seq) & 0xffff].load();
          if (sent >= count_from) delays_ms.push_back(static_cast<double>(arrived - sent) / 1e6);
        }
      }
      pending.erase(0, header + size);
    }
    const ssize_t n = recv(fd, chunk.data(), chunk.size(), 0);
    if (n <= 0) return;
    pending.append(chunk.data(), static_cast<std::size_t>(n));
  }
}

double percentile(std::vector<double>& values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(fraction * static_cast<double>(values.size())))];
}

}  // namespace

int main(int argc, char** argv) {
  sockaddr_in server{};
  server.sin_family = AF_INET;
  if (argc < 6 || inet_pton(AF_INET, argv[1], &server.sin_addr) != 1) {
    std::fprintf(stderr, "usage: frame_delay HOST PORT RATE SECONDS ADDRESS...\n");
    return 2;
  }
  server.sin_port = htons(static_cast<std::uint16_t>(std::atoi(argv[2])));
  const double rate = std::atof(argv[3]);
  const double seconds = std::atof(argv[4]);
  std::vector<std::unique_ptr<Device>> devices;
  std::map<std::string, Device*> by_address;
  for (int i = 5; i < argc; ++i) {
    auto device = std::make_unique<Device>();
    device->fd = open_source(argv[i]);
    if (device->fd < 0) {
      std::fprintf(stderr, "frame_delay: cannot send from %s: %s\n", argv[i], std::strerror(errno));
      return 1;
    }
    by_address[argv[i]] = device.get();
    devices.push_back(std::move(device));
  }
  std::string early;
  const int client = open_ws_client(server, std::string(argv[1]) + ":" + argv[2], 0, early);
  if (client < 0) return 1;

  sockaddr_in group{};
  group.sin_family = AF_INET;
  group.sin_port = htons(vlz::kDevicePort);
  inet_pton(AF_INET, std::string(vlz::kMonitoringGroup).c_str(), &group.sin_addr);

  const auto start = Clock::now();
  const std::int64_t count_from = now_ns() + 1'000'000'000;
  std::atomic<bool> stop{false};
  std::vector<double> delays_ms;
  std::thread reader(read_frames, client, early, std::cref(by_address), std::cref(stop), count_from,
                     std::ref(delays_ms));
  // One datagram at a time at its due moment, so no burst of the sender's own makes a delay.
  const auto interval = std::chrono::duration<double>(1.0 / rate);
  std::size_t counted = 0;
  std::size_t next = 0;
  for (std::uint64_t n = 0;; ++n) {
    const auto due = start + std::chrono::duration_cast<Clock::duration>(interval * static_cast<double>(n));
    if (due >= start + std::chrono::duration<double>(seconds)) break;
    std::this_thread::sleep_until(due);
    Device& device = *devices[next];
    next = (next + 1) % devices.size();
    const std::uint16_t seq = device.seq++;
    put16(&device.datagram[1], seq);
    const std::int64_t sent = now_ns();
    device.sent_at[seq].store(sent);
    counted += sent >= count_from;
    sendto(device.fd, device.datagram.data(), device.datagram.size(), 0, reinterpret_cast<const sockaddr*>(&group),
           sizeof group);
  }
  // The last frames' time to arrive, then the reader stops at its next frame or the connection's end.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  stop = true;
  shutdown(client, SHUT_RDWR);
  reader.join();
  const std::size_t matched = delays_ms.size();
  const double p50 = percentile(delays_ms, 0.5);
  const double p99 = percentile(delays_ms, 0.99);
  const double most = delays_ms.empty() ? 0 : delays_ms.back();
  std::printf("{\"sent\":%zu,\"matched\":%zu,\"p50_ms\":%.3f,\"p99_ms\":%.3f,\"max_ms\":%.3f}\n", counted, matched, p50,
              p99, most);
  return matched > 0 ? 0 : 1;
}
