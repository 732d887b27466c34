#pragma once
// A client's edits of a device's own settings: sample rate, LED level, pot lock and meter
// references. They live in the device's last MONITORING record, so a device that has not been
// heard stores nothing and gets no packet; the event is published all the same. Coroutines for
// the runtime; each takes the registry's lock for its change only.
#include <cstdint>
#include <string>

#include "state/device_edit.hpp"
#include "util/asio.hpp"
#include "util/result.hpp"

namespace vlz::state {

// A code above 2 is refused before the device is looked up.
asio::awaitable<Result<void>> set_fs(EditParts parts, std::string address, std::uint8_t fs);
// The level is held at 100.
asio::awaitable<Result<void>> set_led(EditParts parts, std::string address, std::uint8_t led);
asio::awaitable<Result<void>> set_pot_lock(EditParts parts, std::string address, bool locked);
// An index above 2 is refused before the device is looked up; the level is held within its
// index's limits, yellow kept below red.
asio::awaitable<Result<void>> set_mref(EditParts parts, std::string address, std::uint8_t index, std::int16_t value);

}  // namespace vlz::state
