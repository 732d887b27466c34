#include <array>
#include <charconv>
#include <concepts>
#include <cstring>
#include <string_view>

#include "protocol/monitoring.hpp"

namespace vlz::protocol {
namespace {

// The longest record (every bool false, every number at its longest) is 1551 bytes.
constexpr std::size_t kLongestRecordText = 1551;

// The record is written for every accepted MONITORING datagram, so it is composed in one stack
// buffer and handed to the writer in one piece: its keys are fixed ASCII names and its values
// numbers and bools, so nothing needs escaping and the longest text has a known size.
class RecordText {
 public:
  template <std::size_t N>
  void literal(const char (&text)[N]) {
    std::memcpy(end_, text, N - 1);
    end_ += N - 1;
  }
  void boolean(bool v) { v ? literal("true") : literal("false"); }
  template <std::integral I>
  void number(I v) {
    end_ = std::to_chars(end_, buf_.data() + buf_.size(), v).ptr;
  }
  template <class T, std::size_t N>
  void array(const std::array<T, N>& values) {
    literal("[");
    for (std::size_t i = 0; i < N; ++i) {
      if (i != 0) literal(",");
      if constexpr (std::same_as<T, bool>) {
        boolean(values[i]);
      } else {
        number(values[i]);
      }
    }
    literal("]");
  }
  std::string_view text() const { return {buf_.data(), static_cast<std::size_t>(end_ - buf_.data())}; }

 private:
  std::array<char, 2048> buf_;
  char* end_ = buf_.data();
  static_assert(kLongestRecordText < std::tuple_size_v<decltype(buf_)>);
};

}  // namespace

void monitoring_record_json(json::Writer& writer, const MonitoringRecord& r) {
  RecordText t;
  t.literal("{\"incfg\":[");
  for (std::size_t i = 0; i < kChannelCount; ++i) {
    const InputConfig& c = r.incfg[i];
    if (i != 0) t.literal(",");
    t.literal("{\"power\":");
    t.boolean(c.power);
    t.literal(",\"phantom\":");
    t.boolean(c.phantom);
    t.literal(",\"pad\":");
    t.boolean(c.pad);
    t.literal(",\"phase\":");
    t.boolean(c.phase);
    t.literal(",\"lfcut\":");
    t.number(c.lfcut);
    t.literal(",\"bypass\":");
    t.boolean(c.bypass);
    t.literal(",\"link_id\":");
    t.number(c.link_id);
    t.literal("}");
  }
  t.literal("],\"insta\":{\"overload\":");
  t.array(r.insta.overload);
  t.literal(",\"adc_select\":");
  t.array(r.insta.adc_select);
  t.literal("},\"pr\":");
  t.array(r.pr);
  t.literal(",\"pdb\":");
  t.array(r.pdb);
  t.literal(",\"mp\":");
  t.array(r.mp);
  t.literal(",\"mh\":");
  t.array(r.mh);
  t.literal(",\"pot\":[");
  for (std::size_t i = 0; i < kChannelCount; ++i) {
    if (i != 0) t.literal(",");
    t.literal("{\"min_db\":");
    t.number(r.pot[i].min_db);
    t.literal(",\"max_db\":");
    t.number(r.pot[i].max_db);
    t.literal("}");
  }
  t.literal("],\"mref\":");
  t.array(r.mref);
  t.literal(",\"fs\":");
  t.number(r.fs);
  t.literal(",\"wch\":");
  t.number(r.wch);
  t.literal(",\"led\":");
  t.number(r.led);
  t.literal(",\"firmware\":{\"major\":");
  t.number(r.firmware.major);
  t.literal(",\"minor\":");
  t.number(r.firmware.minor);
  t.literal(",\"patch\":");
  t.number(r.firmware.patch);
  t.literal("},\"err\":");
  t.number(r.err);
  t.literal(",\"pot_lock\":");
  t.boolean(r.pot_lock);
  t.literal("}");
  writer.raw(t.text());
}

}  // namespace vlz::protocol
