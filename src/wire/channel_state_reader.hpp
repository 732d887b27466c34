#pragma once
// Reading the ChannelState that a client sends with set_channel: an object whose 14 members are
// all optional (a missing one keeps its default, an unknown one is skipped, a repeated one is an
// error), or an array of at most 14 values in member order. Pure; thread-safe.
#include "state/channel_state.hpp"
#include "util/json_typed.hpp"
#include "util/result.hpp"

namespace vlz::wire {

Result<state::ChannelState, json::Error> read_channel_state(const json::Value& value);

}  // namespace vlz::wire
