#pragma once
// The front-end build (frontend/dist) compiled into the program, and the web server over it.
// Library vlz_web_assets, generated at build time; immutable, any thread.
#include <cstdint>
#include <memory>

#include "http/asset_table.hpp"
#include "http/ws_hand_over.hpp"
#include "state/app_state.hpp"
#include "util/asio.hpp"
#include "util/result.hpp"

namespace vlz::http {

AssetTable embedded_files();

// serve_web over the embedded front-end: binds 0.0.0.0:port, hands /ws over to `hand_over`; returns
// only with an error.
asio::awaitable<Result<void>> serve_web(std::shared_ptr<state::AppState> state, std::uint16_t port,
                                        WsHandOver hand_over);

}  // namespace vlz::http
