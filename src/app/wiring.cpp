#include "app/wiring.hpp"

#include "config/config_file.hpp"
#include "net/list_interfaces.hpp"

namespace vlz::app {

SetupServices real_setup_services(Runtime& runtime) {
  return SetupServices{
      .runtime = runtime.executor(),
      .list_interfaces = [] { return net::list_interfaces(); },
      .load_config = [] { return config::load_config(); },
      .tasks = LongLivedTasks{},
  };
}

}  // namespace vlz::app
