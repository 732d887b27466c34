/*
 * Checks the JSON writers for device records, channel states and server messages against exact
 * text: member order, null for absent values, number and time formats, and string escapes.
 * device_record_json and channel_state_json write into a json::Writer over a string,
 * serialize_server_message returns the text, and a shared StateEvent encodes its change once.
 */
#include <gtest/gtest.h>

#include "wire/state_event.hpp"
#include "wire/state_json.hpp"

namespace vlz::test {
namespace {

using namespace std::chrono;

// Returns the whole text the writer produced for one record.
std::string text(const state::DeviceRecord& d) {
  std::string out;
  json::Writer w(out);
  wire::device_record_json(w, d);
  return out;
}

// A fixed UTC instant plus the given nanoseconds, so each case can vary only the fraction of the
// second.
json::SysTime at(long long ns_after_10_15_30) {
  return json::SysTime(sys_days(2025y / March / 1) + 10h + 15min + 30s) + nanoseconds(ns_after_10_15_30);
}

// A fresh record plus the discovery members: optional members are written as null, online as
// false, packets_lost as 0 and channels as an empty array, and an unknown product is written as an
// object holding its code.
TEST(StateJson, DeviceRecordBeforeAnyMonitoring) {
  state::DeviceRecord d;
  d.address = "10.0.0.5";
  d.port = 1312;
  d.instance_name = "xz9-123456._veltran._udp.local.";
  d.device_name = "xz9-123456";
  d.model = "xz9";
  d.product_id = protocol::Product::unknown("XZ9");
  d.last_seen = at(0);
  EXPECT_EQ(text(d),
            R"({"address":"10.0.0.5","port":1312,"instance_name":"xz9-123456._veltran._udp.local.",)"
            R"("device_name":"xz9-123456","model":"xz9","product_id":{"Unknown":"XZ9"},"firmware_version":null,)"
            R"("last_seen":"2025-03-01T10:15:30Z","online":false,"monitoring":null,"last_seq":null,)"
            R"("packets_lost":0,"channels":[]})");
}

// A named product is written as its bare name, unlike the unknown case above; packets_lost at the
// u64 maximum is written exactly, and a whole float keeps a .0. The text is matched piece by piece
// because the monitoring object between the pieces is long.
TEST(StateJson, DeviceRecordWithMonitoringAndChannels) {
  state::DeviceRecord d;
  d.address = "10.0.0.5";
  d.instance_name = std::string(1, 'i');
  d.product_id = protocol::Product::named(protocol::Product::Kind::VlMk8p);
  d.firmware_version = "1.8.0";
  d.last_seen = at(250'000'000);
  d.online = true;
  d.monitoring = protocol::MonitoringRecord{};
  d.last_seq = 65535;
  d.packets_lost = 18446744073709551615ull;
  state::ChannelState c;
  c.incfg.power = true;
  c.incfg.lfcut = 2;
  c.incfg.link_id = 1;
  c.link_offset_pdb = -512;
  c.pdb = -32768;
  c.pot_min_pdb = -3072;
  c.pot_max_pdb = 15360;
  c.meter_peak = -18.5f;
  c.meter_hold = 0.0f;
  c.overload = true;
  d.channels = {c};
  const auto t = text(d);
  EXPECT_NE(t.find(R"("product_id":"VlMk8p","firmware_version":"1.8.0","last_seen":"2025-03-01T10:15:30.250Z","online":true,"monitoring":{"incfg":[)"),
            std::string::npos);
  EXPECT_NE(t.find(R"("pot_lock":false},"last_seq":65535,"packets_lost":18446744073709551615,"channels":[)"
                   R"({"power":true,"phantom":false,"pad":false,"phase":false,"lfcut":2,"bypass":false,"link_id":1,)"
                   R"("link_offset_pdb":-512,"pdb":-32768,"pot_min_pdb":-3072,"pot_max_pdb":15360,)"
                   R"("meter_peak":-18.5,"meter_hold":0.0,"overload":true}]})"),
            std::string::npos)
      << t;
}

TEST(StateJson, TimesKeepTheFewestExactFractionDigits) {
  // Fractions are cut to 3, 6 or 9 digits, whichever is the fewest that stay exact: 250500000 ns
  // needs six, giving .250500, 1 ns needs nine, and a whole second has no fraction at all.
  const std::pair<long long, const char*> cases[] = {
      {0, "10:15:30Z"},
      {250'000'000, "10:15:30.250Z"},
      {250'500'000, "10:15:30.250500Z"},
      {1, "10:15:30.000000001Z"},
  };
  for (const auto& [ns, expected] : cases) {
    state::DeviceRecord d;
    d.last_seen = at(ns);
    EXPECT_NE(text(d).find(std::string("\"last_seen\":\"2025-03-01T") + expected + "\""), std::string::npos) << ns;
  }
}

TEST(StateJson, MeterThatIsNotANumberIsNull) {
  state::ChannelState c;
  // A NaN meter is written as null, while a meter_hold that is set is written as its number,
  // negative or not.
  c.meter_peak = std::numeric_limits<float>::quiet_NaN();
  c.meter_hold = -0.5f;
  std::string out;
  json::Writer w(out);
  wire::channel_state_json(w, c);
  EXPECT_NE(out.find(R"("meter_peak":null,"meter_hold":-0.5)"), std::string::npos);
}

TEST(ServerMessageJson, EveryVariantHasItsTypeAndPayload) {
  state::ChannelState c;
  // Rows cover an empty snapshot written as {}, a snapshot's channel keys written as strings, a
  // quote, a backslash and a newline escaped in a name while é passes through unescaped, and a
  // default ChannelState whose meters are both written as null.
  const std::pair<state::StateChange, std::string> cases[] = {
      {state::DeviceList{}, R"({"type":"DeviceList","payload":[]})"},
      {state::InterfaceList{}, R"({"type":"InterfaceList","payload":[]})"},
      {state::DeviceOffline{"10.0.0.5"}, R"({"type":"DeviceOffline","payload":{"address":"10.0.0.5"}})"},
      {state::ChannelNameUpdate{"MK8-0A1B2C", 10, std::nullopt},
       R"({"type":"ChannelNameUpdate","payload":{"device_name":"MK8-0A1B2C","channel":10,"name":null}})"},
      {state::ChannelNameUpdate{"dev", 0, "Sa\"y\\ \n é"},
       R"({"type":"ChannelNameUpdate","payload":{"device_name":"dev","channel":0,"name":"Sa\"y\\ \n é"}})"},
      {state::ChannelNamesSnapshot{}, R"({"type":"ChannelNamesSnapshot","payload":{}})"},
      {state::ChannelNamesSnapshot{{{"dev", {{10, "Kick"}}}}},
       R"({"type":"ChannelNamesSnapshot","payload":{"dev":{"10":"Kick"}}})"},
      {state::FsUpdate{"a", 2}, R"({"type":"FsUpdate","payload":{"address":"a","fs":2}})"},
      {state::LedUpdate{"a", 100}, R"({"type":"LedUpdate","payload":{"address":"a","led":100}})"},
      {state::PotLockUpdate{"a", true}, R"({"type":"PotLockUpdate","payload":{"address":"a","locked":true}})"},
      {state::MrefUpdate{"a", 1, -1536}, R"({"type":"MrefUpdate","payload":{"address":"a","index":1,"value":-1536}})"},
      {state::ChannelUpdate{"a", 10, c},
       R"({"type":"ChannelUpdate","payload":{"address":"a","channel":10,"state":{"power":false,"phantom":false,)"
       R"("pad":false,"phase":false,"lfcut":0,"bypass":false,"link_id":0,"link_offset_pdb":0,"pdb":0,)"
       R"("pot_min_pdb":0,"pot_max_pdb":0,"meter_peak":null,"meter_hold":null,"overload":false}}})"},
  };
  for (const auto& [message, expected] : cases) EXPECT_EQ(wire::serialize_server_message(message), expected);
}

TEST(ServerMessageJson, SharedEventEncodesOnceForEveryReader) {
  auto event = std::make_shared<const wire::StateEvent>(state::StateChange{state::FsUpdate{"a", 1}});
  // json() hands back the same string object on each call, so the encoding is done once and shared
  // by every reader of the event.
  const std::string* first = &event->json();
  EXPECT_EQ(first, &event->json());
  EXPECT_EQ(*first, R"({"type":"FsUpdate","payload":{"address":"a","fs":1}})");
}

}  // namespace
}  // namespace vlz::test
