#include "ws/link_end.hpp"

#include <utility>

namespace vlz::ws {

asio::awaitable<std::uint64_t> await_link_end(std::shared_ptr<ClientLink> link) {
  // A named lambda: g++ 12 destroys the captures of a lambda temporary inside a co_await
  // expression twice.
  auto wait_for_end = [link](auto handler) { link->on_end(ClientLink::Ended(std::move(handler))); };
  const std::uint64_t forwarded =
      co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(std::uint64_t)>(std::move(wait_for_end),
                                                                                          asio::use_awaitable);
  co_return forwarded;
}

}  // namespace vlz::ws
