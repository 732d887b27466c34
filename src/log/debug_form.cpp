/*
 * Debug forms of strings: quoted with control characters escaped, optionals as Some(...) or None,
 * lists as [a, b], paths by their native text.
 */
#include <string>

#include "log/log.hpp"
#include "log/text_escape.hpp"

namespace vlz::log {

std::string debug(std::string_view text) {
  std::string out;
  // Two extra bytes for the quotes; escapes may still grow the string past this.
  out.reserve(text.size() + 2);
  out.push_back('"');
  append_escaped_controls(out, text, Quoting::DebugForm);
  out.push_back('"');
  return out;
}

std::string debug(const std::optional<std::string>& text) {
  return text ? "Some(" + debug(std::string_view(*text)) + ")" : std::string("None");
}

std::string debug(const std::vector<std::string>& list) {
  std::string out = "[";
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out.append(", ");
    out.append(debug(std::string_view(list[i])));
  }
  out.push_back(']');
  return out;
}

std::string debug(const std::filesystem::path& path) { return debug(std::string_view(path.native())); }

}  // namespace vlz::log
