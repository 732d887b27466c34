#pragma once
// Percent-decoding of a path segment. Pure function; any thread.
#include <string>
#include <string_view>

namespace vlz::http {

// Every "%" followed by two hex digits becomes that byte ("%20" a space, "%2F" a slash); a "%"
// without two hex digits after it stays as it is, and "+" stays "+". The result may be any bytes.
std::string percent_decode(std::string_view text);

}  // namespace vlz::http
