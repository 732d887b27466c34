/*
 * Reads a ChannelState from a JSON value by giving json::read_struct the member names in kFields
 * and a callback that stores each member it finds by its index. The case numbers in the callback
 * must stay in step with the order of kFields.
 */
#include "wire/channel_state_reader.hpp"

namespace vlz::wire {
namespace {

// Every member is marked false, which makes all 14 optional, so a member that is missing keeps the
// ChannelState default.
constexpr json::Field kFields[] = {
    {"power", false},       {"phantom", false},     {"pad", false},         {"phase", false},
    {"lfcut", false},       {"bypass", false},      {"link_id", false},     {"link_offset_pdb", false},
    {"pdb", false},         {"pot_min_pdb", false}, {"pot_max_pdb", false}, {"meter_peak", false},
    {"meter_hold", false},  {"overload", false},
};
constexpr json::StructShape kShape{"struct ChannelState", kFields, true};

}  // namespace

Result<state::ChannelState, json::Error> read_channel_state(const json::Value& value) {
  state::ChannelState c;
  auto status = json::read_struct(value, kShape, [&](std::size_t field, const json::Value& v) -> json::Status {
    switch (field) {
      case 0: return json::read_to(v, c.incfg.power);
      case 1: return json::read_to(v, c.incfg.phantom);
      case 2: return json::read_to(v, c.incfg.pad);
      case 3: return json::read_to(v, c.incfg.phase);
      case 4: return json::read_to(v, c.incfg.lfcut);
      case 5: return json::read_to(v, c.incfg.bypass);
      case 6: return json::read_to(v, c.incfg.link_id);
      case 7: return json::read_to(v, c.link_offset_pdb);
      case 8: return json::read_to(v, c.pdb);
      case 9: return json::read_to(v, c.pot_min_pdb);
      case 10: return json::read_to(v, c.pot_max_pdb);
      case 11: return json::read_to(v, c.meter_peak);
      case 12: return json::read_to(v, c.meter_hold);
      // Index 13 (overload) is the last entry in kFields; read_struct only passes indices of
      // kFields, so the default case stands for it alone.
      default: return json::read_to(v, c.overload);
    }
  });
  if (!status) return fail(status.error());
  return c;
}

}  // namespace vlz::wire
