#pragma once
// The web service advertiser: announces the program's HTTP server by DNS-SD as instance
// "vl-zaderivezu" of "_http._tcp.local.", at the active interface's IPv4 address, on that
// interface only, while one is selected; withdrawn and announced anew on every interface switch.
#include <cstdint>
#include <memory>
#include <string_view>

#include "discovery/mdns.hpp"
#include "state/app_state.hpp"
#include "util/asio.hpp"
#include "util/constants.hpp"

namespace vlz::discovery {

inline constexpr std::string_view kWebServiceType = "_http._tcp.local.";
inline constexpr std::string_view kWebInstanceName = "vl-zaderivezu";
// The same on every run; maps only to the active interface's address, with no reverse record.
inline constexpr std::string_view kWebHostName = "vl-zaderivezu.local.";

// Never returns. The set-up hook's task body (with the process's one mDNS stack).
asio::awaitable<void> run_mdns_advertiser(std::shared_ptr<state::AppState> state, std::shared_ptr<Mdns> mdns,
                                          std::uint16_t port = kWebPort);

}  // namespace vlz::discovery
