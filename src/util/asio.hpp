#pragma once
// The one way into Asio: Boost 1.74's Asio uses std::exchange without including <utility>
// itself, so <utility> must come first in every translation unit that uses it.
#include <utility>

#include <boost/asio.hpp>

namespace vlz {
namespace asio = boost::asio;
}  // namespace vlz
