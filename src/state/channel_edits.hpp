#pragma once
// A client's edits of one channel strip (the whole strip, or its gain range), and the passing on
// of a gain that an edit moved to the channel's link followers. Coroutines for the runtime; each
// takes the registry's lock for its change only, and returns once its CONTROL sends have left or
// been held for their windows.
#include <cstdint>
#include <string>

#include "state/channel_state.hpp"
#include "state/device_edit.hpp"
#include "util/asio.hpp"
#include "util/result.hpp"

namespace vlz::state {

// Stores what the client may set of the strip, the gain as given (no range holds it), sends the
// input word and a changed gain (passed on to the followers) to a device that has been heard, and
// publishes ChannelUpdate.
asio::awaitable<Result<void>> set_channel(EditParts parts, std::string address, std::uint64_t channel,
                                          ChannelState wanted);

// Stores the range (0..60 dB each end, swapped when reversed) with the gain held inside it, sends
// the range and a gain it moved to a device that has been heard, and publishes ChannelUpdate.
asio::awaitable<Result<void>> set_pot_range(EditParts parts, std::string address, std::uint64_t channel,
                                            std::int8_t min_db, std::int8_t max_db);

// Moves the followers of `master` on the device at `address` to its new gain; for each one whose
// gain changed, schedules the gain and then publishes ChannelUpdate. Nothing for a device that is
// not registered.
asio::awaitable<void> propagate_link_gain(EditParts parts, std::string address, std::uint64_t master,
                                          std::int16_t master_pdb);

}  // namespace vlz::state
