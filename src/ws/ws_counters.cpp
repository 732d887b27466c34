/*
 * Defines both process-wide client counters, each starting at zero.
 */
#include "ws/ws_counters.hpp"

namespace vlz::ws {

std::atomic<std::uint64_t> next_client_id{0};
std::atomic<std::uint64_t> active_clients{0};

}  // namespace vlz::ws
