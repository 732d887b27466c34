#pragma once
// What the lab benchmarks' MONITORING senders share: the datagram of a powered eight-channel
// device and a socket that multicasts it from one device address. Plain functions; any thread.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <string>

namespace vlz::bench {

inline constexpr std::size_t kDatagramSize = 116;
inline constexpr int kChannels = 8;
inline constexpr std::uint16_t kNoReading = 0x8000;  // a meter field without a value

inline void put16(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value >> 8);
  at[1] = static_cast<std::uint8_t>(value & 0xff);
}

// A powered eight-channel device, every channel its own link master, 0 dB in a 0..60 dB range.
inline std::array<std::uint8_t, kDatagramSize> base_datagram() {
  std::array<std::uint8_t, kDatagramSize> d{};
  d[0] = 0x03;
  for (int i = 0; i < kChannels; ++i) {
    put16(&d[3 + 2 * i], static_cast<std::uint16_t>(0x0001 | (i << 8)));
    put16(&d[53 + 2 * i], kNoReading);
    put16(&d[69 + 2 * i], kNoReading);
    d[86 + 2 * i] = 60;
  }
  put16(&d[101], static_cast<std::uint16_t>(-4608));
  put16(&d[103], static_cast<std::uint16_t>(-1536));
  put16(&d[105], 12288);
  d[109] = 50;
  d[110] = 1;
  d[111] = 8;
  return d;
}

// A UDP socket bound to `address` that multicasts on its interface, or -1.
inline int open_source(const std::string& address) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  in_addr interface_address{};
  if (fd < 0 || inet_pton(AF_INET, address.c_str(), &interface_address) != 1) return -1;
  local.sin_addr = interface_address;
  const unsigned char ttl = 1;
  const unsigned char loop = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &interface_address, sizeof interface_address) != 0 ||
      setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) != 0 ||
      setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace vlz::bench
