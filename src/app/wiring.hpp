#pragma once
// The one place that knows every subsystem: the set-up hook's real services and the long-lived
// task of each subsystem. Main thread, during set-up.
#include "app/runtime.hpp"
#include "app/setup_hook.hpp"

namespace vlz::app {

SetupServices real_setup_services(Runtime& runtime);

}  // namespace vlz::app
