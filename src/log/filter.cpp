/*
 * Parses and applies event filters: parse splits the text at commas into Directives, add keeps
 * them free of duplicates and ordered by target length while tracking the most verbose level, and
 * enabled walks that order so the longest matching target prefix decides.
 */
#include "log/filter.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "log/text_escape.hpp"

namespace vlz::log {
namespace {

constexpr std::array<std::pair<std::string_view, LevelFilter>, 6> kLevelWords{{
    {"off", LevelFilter::Off},
    {"error", LevelFilter::Error},
    {"warn", LevelFilter::Warn},
    {"info", LevelFilter::Info},
    {"debug", LevelFilter::Debug},
    {"trace", LevelFilter::Trace},
}};

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Module paths: ASCII letters, digits, "_", ":" and "-", and any non-ASCII character.
bool is_target_byte(char c) {
  // Bytes from 0x80 up pass, so any UTF-8 multibyte character can appear in a target.
  const auto u = static_cast<unsigned char>(c);
  return std::isalnum(u) != 0 || c == '_' || c == ':' || c == '-' || u >= 0x80;
}

// The inside of "[...]": an optional span name, then optionally "{fields}" closing the bracket.
bool is_valid_span_part(std::string_view span) {
  const auto brace = span.find('{');
  if (brace == std::string_view::npos) return true;
  const auto close = span.find('}', brace);
  // The closing brace must be the last character: "s{a}" passes, while "s{a}x" and "s{a" fail.
  return close == span.size() - 1;
}

// target, target=level, target[span]=level, [span]=level, target[span]; levels alone are handled
// by the caller.
std::optional<Directive> parse_targeted(std::string_view piece) {
  Directive directive;
  std::size_t i = 0;
  while (i < piece.size() && is_target_byte(piece[i])) ++i;
  directive.target = std::string(piece.substr(0, i));
  bool has_span = false;
  if (i < piece.size() && piece[i] == '[') {
    const auto close = piece.find(']', i + 1);
    if (close == std::string_view::npos) return std::nullopt;
    const auto span = piece.substr(i + 1, close - i - 1);
    if (!is_valid_span_part(span)) return std::nullopt;
    directive.span = std::string(span);
    has_span = true;
    i = close + 1;
  }
  // A piece with neither target nor span, such as "=info" or "!", is invalid.
  if (directive.target.empty() && !has_span) return std::nullopt;
  if (i == piece.size()) return directive;  // a target alone lets every level pass
  if (piece[i] != '=') return std::nullopt;
  const auto level = parse_level_filter(piece.substr(i + 1));
  if (!level) return std::nullopt;
  directive.level = *level;
  return directive;
}

std::optional<Directive> parse_directive(std::string_view piece) {
  // A bare level sets the level for every target; it is tried first so "info" is not read as a
  // target named info.
  if (const auto level = parse_level_filter(piece)) return Directive{.target = {}, .span = {}, .level = *level};
  return parse_targeted(piece);
}

}  // namespace

std::optional<LevelFilter> parse_level_filter(std::string_view text) {
  // At most three digits are read as a number: "3" gives Info, "005" gives Trace, "6" gives
  // nullopt.
  if (!text.empty() && text.size() <= 3 &&
      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    int n = 0;
    for (char c : text) n = n * 10 + (c - '0');
    if (n <= 5) return static_cast<LevelFilter>(n);
    return std::nullopt;
  }
  for (const auto& [word, level] : kLevelWords) {
    if (equals_ignoring_case(text, word)) return level;
  }
  return std::nullopt;
}

Result<Filter> Filter::parse(std::string_view text) {
  Filter filter;
  std::size_t start = 0;
  // The <= reads the piece after the last comma, and min clamps find's npos to the size. "a,,b"
  // yields "a", an empty piece that is skipped, then "b"; empty text gives an empty filter.
  while (start <= text.size()) {
    const auto comma = std::min(text.find(',', start), text.size());
    const auto piece = text.substr(start, comma - start);
    start = comma + 1;
    if (piece.empty()) continue;
    auto directive = parse_directive(piece);
    if (!directive) return fail("invalid filter directive `" + std::string(piece) + "`");
    filter.add(std::move(*directive));
  }
  return filter;
}

Filter Filter::defaults() {
  Filter filter;
  filter.add({.target = {}, .span = {}, .level = LevelFilter::Warn});
  filter.add({.target = std::string(kProgramTarget), .span = {}, .level = LevelFilter::Debug});
  filter.add({.target = std::string(kHttpServerTarget), .span = {}, .level = LevelFilter::Info});
  filter.add({.target = std::string(kDnsSdTarget), .span = {}, .level = LevelFilter::Info});
  return filter;
}

Filter Filter::from_variable(const std::optional<std::string>& value) {
  // Falls back to the defaults rather than failing, so a bad variable never stops logging.
  if (!value || !is_valid_utf8(*value)) return defaults();
  auto parsed = parse(*value);
  if (!parsed) return defaults();
  return std::move(parsed).value();
}

void Filter::add(Directive directive) {
  // A later directive for the same target and span replaces the earlier one, so in "info,warn"
  // warn wins.
  const auto same = std::find_if(directives_.begin(), directives_.end(), [&](const Directive& d) {
    return d.target == directive.target && d.span == directive.span;
  });
  if (same != directives_.end()) {
    *same = std::move(directive);
  } else {
    directives_.push_back(std::move(directive));
  }
  // Most specific first: a directive with a target before one without, the longer target first.
  std::stable_sort(directives_.begin(), directives_.end(),
                   [](const Directive& a, const Directive& b) { return a.target.size() > b.target.size(); });
  // Recomputed from scratch after each add because a replacement may lower a level.
  most_verbose_ = LevelFilter::Off;
  for (const auto& d : directives_) most_verbose_ = std::max(most_verbose_, d.level);
}

bool Filter::enabled(Level level, std::string_view target) const {
  for (const auto& d : directives_) {
    // Span directives are skipped, and the first directive whose target is a plain string prefix
    // decides: with vl_zaderivezu=debug and warn, a debug event from vl_zaderivezu::http passes,
    // while one from beast is held to warn.
    if (d.needs_span() || !target.starts_with(d.target)) continue;
    return detail::verbosity(level) <= static_cast<std::uint8_t>(d.level);
  }
  // With no matching directive, as in an empty filter, the event is dropped.
  return false;
}

}  // namespace vlz::log
