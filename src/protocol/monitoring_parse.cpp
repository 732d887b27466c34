#include <bit>
#include <cstring>
#include <string>
#include <utility>

#include "log/log.hpp"
#include "protocol/input_config.hpp"
#include "protocol/monitoring.hpp"

namespace vlz::protocol {
namespace {

static_assert(std::endian::native == std::endian::little, "the word and flag copies below assume it");

constexpr const char* kPacketTarget = "vl_zaderivezu::protocol::packet";
constexpr std::size_t kPotLockOffset = 115;

using Bytes = std::span<const std::uint8_t>;

std::uint16_t word_at(Bytes bytes, std::size_t offset) {
  return static_cast<std::uint16_t>((bytes[offset] << 8) | bytes[offset + 1]);
}

// A run of big-endian 16-bit words, copied whole and then byte-swapped (a few vector operations).
template <class Word, std::size_t N>
std::array<Word, N> words_at(Bytes bytes, std::size_t offset) {
  static_assert(sizeof(Word) == 2);
  std::array<Word, N> words;
  std::memcpy(words.data(), bytes.data() + offset, sizeof words);
  for (Word& w : words) {
    const auto u = static_cast<std::uint16_t>(w);
    w = static_cast<Word>(static_cast<std::uint16_t>((u >> 8) | (u << 8)));
  }
  return words;
}

// The record's parts are built as values (no member is zeroed first and then overwritten):
// the record is decoded for every datagram.
template <std::size_t... I>
std::array<InputConfig, kChannelCount> input_configs(Bytes bytes, std::index_sequence<I...>) {
  return {input_config_from_word(word_at(bytes, 3 + 2 * I))...};
}

// Four flags from the low four bits of `nibble`, bit 0 first, as bytes of 0 or 1 in memory order:
// the multiplication moves bit k to bit 9k, which the mask keeps as the low bit of byte k.
constexpr std::uint64_t spread_nibble(unsigned nibble) { return ((nibble & 0x0fu) * 0x00204081u) & 0x01010101u; }

// Channels 0 to 3 from `first`, 4 to 7 from `second`.
std::array<bool, kChannelCount> flags(unsigned first, unsigned second) {
  return std::bit_cast<std::array<bool, kChannelCount>>(spread_nibble(first) | spread_nibble(second) << 32);
}

// Two nibbles per group of four channels: overload, then adc_select.
InputStatus input_status(std::uint16_t word) {
  return InputStatus{.overload = flags(word, word >> 8), .adc_select = flags(word >> 4, word >> 12)};
}

// Eight (min_db, max_db) pairs of signed bytes, laid out in the datagram as in the record.
std::array<PotRange, kChannelCount> pot_ranges(Bytes bytes) {
  std::array<std::uint8_t, 2 * kChannelCount> raw;
  std::memcpy(raw.data(), bytes.data() + 85, raw.size());
  return std::bit_cast<std::array<PotRange, kChannelCount>>(raw);
}

MonitoringRecord decode_record(Bytes bytes) {
  return MonitoringRecord{
      .incfg = input_configs(bytes, std::make_index_sequence<kChannelCount>()),
      .insta = input_status(word_at(bytes, 19)),
      .pr = words_at<std::uint16_t, kChannelCount>(bytes, 21),
      .pdb = words_at<std::int16_t, kChannelCount>(bytes, 37),
      .mp = words_at<std::int16_t, kChannelCount>(bytes, 53),
      .mh = words_at<std::int16_t, kChannelCount>(bytes, 69),
      .pot = pot_ranges(bytes),
      .mref = words_at<std::int16_t, kMeterReferenceCount>(bytes, 101),
      .fs = bytes[107],
      .wch = bytes[108],
      .led = bytes[109],
      .firmware = Firmware{.major = bytes[110], .minor = bytes[111], .patch = bytes[112]},
      .err = word_at(bytes, 113),
      .pot_lock = bytes.size() > kPotLockOffset && bytes[kPotLockOffset] != 0,
  };
}

// Converts to the decoded datagram right where it is stored, so the record is built in place
// rather than zeroed first and copied after.
struct DatagramDecoder {
  Bytes bytes;
  operator MonitoringDatagram() const {  // NOLINT: implicit by design
    return MonitoringDatagram{.seq = word_at(bytes, 1), .record = decode_record(bytes)};
  }
};

// "0x" and two lowercase hex digits.
std::string hex_byte(std::uint8_t byte) {
  constexpr char kDigits[] = "0123456789abcdef";
  return std::string{'0', 'x', kDigits[byte >> 4], kDigits[byte & 0x0f]};
}

// Length first: a short datagram counts as too short whatever its first byte.
bool is_monitoring(Bytes datagram) {
  if (datagram.size() < kMonitoringMinLength) {
    VLZ_TRACE(kPacketTarget, "Packet too short for MONITORING", {"len", datagram.size()},
              {"expected", kMonitoringMinLength});
    return false;
  }
  if (datagram[0] != kMonitoringCommand) {
    VLZ_TRACE(kPacketTarget, "Not a MONITORING packet", {"cmd", hex_byte(datagram[0])});
    return false;
  }
  return true;
}

}  // namespace

std::optional<MonitoringDatagram> parse_monitoring(std::span<const std::uint8_t> datagram) {
  if (!is_monitoring(datagram)) return std::nullopt;
  // Not a default-constructed optional filled later: that one is zeroed whole first.
  return std::optional<MonitoringDatagram>(std::in_place, DatagramDecoder{datagram});
}

}  // namespace vlz::protocol
