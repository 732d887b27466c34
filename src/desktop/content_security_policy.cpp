/*
 * Builds each HTML page's header by splitting the fixed policy into directives, adding the page's
 * digests to script-src unless that directive is listed as untouched, and joining the directives
 * again. Splitting is on ';' and single spaces, and joining uses "; " and one space, so runs of
 * spaces in the policy collapse.
 */
#include "desktop/content_security_policy.hpp"

#include <algorithm>
#include <vector>

namespace vlz::desktop {
namespace {

struct Directive {
  std::string_view name;
  std::vector<std::string_view> sources;
};

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  // Keeps the span from the first to the last space character, so "  a b " gives "a b"; tabs are
  // not trimmed.
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::vector<std::string_view> split_spaces(std::string_view text) {
  std::vector<std::string_view> words;
  while (!text.empty()) {
    const auto end = text.find(' ');
    const auto word = text.substr(0, end);
    // Consecutive spaces produce empty words, which are dropped here.
    if (!word.empty()) words.push_back(word);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return words;
}

std::vector<Directive> parse_policy(std::string_view policy) {
  std::vector<Directive> directives;
  while (!policy.empty()) {
    const auto end = policy.find(';');
    const auto words = split_spaces(trimmed(policy.substr(0, end)));
    // A segment with no words, such as the one after a trailing ';', adds no directive; the first
    // word is the name and the rest are its sources.
    if (!words.empty()) directives.push_back({words.front(), {words.begin() + 1, words.end()}});
    if (end == std::string_view::npos) break;
    policy.remove_prefix(end + 1);
  }
  return directives;
}

bool untouched(std::string_view name) {
  return std::find(std::begin(kUntouchedDirectives), std::end(kUntouchedDirectives), name) !=
         std::end(kUntouchedDirectives);
}

}  // namespace

std::string page_csp_header(std::span<const std::string_view> script_digests) {
  auto directives = parse_policy(kContentSecurityPolicy);
  if (!script_digests.empty() && !untouched("script-src")) {
    auto it =
        std::find_if(directives.begin(), directives.end(), [](const Directive& d) { return d.name == "script-src"; });
    // A policy without script-src gets one appended at the end of the header.
    if (it == directives.end()) it = directives.insert(directives.end(), Directive{"script-src", {}});
    if (std::find(it->sources.begin(), it->sources.end(), "'self'") == it->sources.end()) {
      it->sources.push_back("'self'");
    }
    it->sources.insert(it->sources.end(), script_digests.begin(), script_digests.end());
  }
  std::string header;
  for (const auto& directive : directives) {
    if (!header.empty()) header += "; ";
    header += directive.name;
    for (const auto source : directive.sources) {
      header += ' ';
      header += source;
    }
  }
  return header;
}

}  // namespace vlz::desktop
