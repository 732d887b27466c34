/*
 * Awaits one run of the injected server on kWebPort. Only an error result is logged, and then the
 * coroutine simply ends.
 */
#include "app/web_server_task.hpp"

#include <utility>

#include "log/log.hpp"
#include "util/constants.hpp"

namespace vlz::app {

asio::awaitable<void> run_web_server(std::shared_ptr<state::AppState> state, ServeWeb serve) {
  auto served = co_await serve(std::move(state), kWebPort);
  if (!served) VLZ_ERROR("vl_zaderivezu", "Web server fatal error", {"error", served.error()});
}

}  // namespace vlz::app
