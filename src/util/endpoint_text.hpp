#pragma once
// A socket address as log lines and targets show it: 10.0.0.5:1312, or [fe80::1]:1312.
// Pure; any thread.
#include <string>

namespace vlz::util {

template <class Endpoint>
std::string endpoint_text(const Endpoint& endpoint) {
  const auto address = endpoint.address();
  std::string text;
  if (address.is_v6()) {
    text += '[';
    text += address.to_string();
    text += ']';
  } else {
    text = address.to_string();
  }
  text += ':';
  text += std::to_string(endpoint.port());
  return text;
}

}  // namespace vlz::util
