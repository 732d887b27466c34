/*
 * Binds the embedded front-end table to the general serve_web, so callers do not pass the assets
 * themselves.
 */
#include "http/embedded_files.hpp"
#include "http/serve_web.hpp"

namespace vlz::http {

asio::awaitable<Result<void>> serve_web(std::shared_ptr<state::AppState> state, std::uint16_t port,
                                        WsHandOver hand_over) {
  return serve_web(std::move(state), port, embedded_files(), std::move(hand_over));
}

}  // namespace vlz::http
