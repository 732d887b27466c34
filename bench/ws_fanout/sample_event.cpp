#include <chrono>
#include <string>

#include "fanout_shared.hpp"

namespace vlz::bench {

state::StateChange sample_event(std::size_t device) {
  protocol::MonitoringRecord m;
  for (std::size_t i = 0; i < 8; ++i) {
    m.incfg[i] = {
        true, i % 2 == 0, false, i % 3 == 0, static_cast<std::uint8_t>(i % 3), false, static_cast<std::uint8_t>(i)};
    // Always a multiple of 256: i = 0 gives -256 and i = 2 gives -256 * 7 = -1792.
    m.pdb[i] = static_cast<std::int16_t>(-256 * (3 * static_cast<int>(i) + 1));
    m.mp[i] = static_cast<std::int16_t>(-4608 - 97 * static_cast<int>(i));
    m.mh[i] = static_cast<std::int16_t>(-2304 - 41 * static_cast<int>(i));
    m.pot[i] = {-12, 60};
  }
  m.mref = {-4608, -1536, 23040};
  m.led = 80;
  m.firmware = {1, 8, 0};

  state::DeviceRecord d;
  d.address = "10.0.1." + std::to_string(100 + device % kDevices);
  d.port = 1312;
  d.device_name = "MK8-00001A";
  d.instance_name = "MK8-00001A._veltran._udp.local.";
  d.model = "MK8";
  d.product_id = protocol::Product::named(protocol::Product::Kind::VlMk8p);
  d.firmware_version = "1.8.0";
  d.last_seen = std::chrono::system_clock::now();
  d.online = true;
  d.monitoring = m;
  d.last_seq = 4711;
  d.channels.resize(8);
  for (std::size_t i = 0; i < 8; ++i) {
    auto& c = d.channels[i];
    c.incfg.power = true;
    c.incfg.link_id = static_cast<std::uint8_t>(i);
    c.pdb = m.pdb[i];
    c.pot_min_pdb = -3072;
    c.pot_max_pdb = 15360;
    // The meter fields are the raw monitoring values divided by 256, so channel 0 peaks at -4608 /
    // 256 = -18.0.
    c.meter_peak = static_cast<float>(m.mp[i]) / 256.0f;
    c.meter_hold = static_cast<float>(m.mh[i]) / 256.0f;
  }
  return state::DeviceOnline{std::move(d)};
}

}  // namespace vlz::bench
