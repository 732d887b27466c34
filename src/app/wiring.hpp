#pragma once
// The one place that knows every subsystem: the set-up hook's real services and the long-lived
// task of each subsystem. Main thread, during set-up.
#include "app/runtime.hpp"
#include "app/setup_hook.hpp"
#include "wire/event_channel.hpp"

namespace vlz::app {

// `events` carries the changes that the state given to the hook publishes.
SetupServices real_setup_services(Runtime& runtime, std::shared_ptr<const wire::EventChannel> events);

}  // namespace vlz::app
