#pragma once
// The event filter: a list of directives read from VL_ZADERIVEZU_LOG, or the built-in default.
// Immutable once built; safe to share between threads.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "log/log.hpp"
#include "util/result.hpp"

namespace vlz::log {

// How verbose a directive lets events be; the numbers are the directive's numeric levels.
enum class LevelFilter : std::uint8_t { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

// "off", "error", "warn", "info", "debug", "trace" in any letter case, or 0 to 5.
std::optional<LevelFilter> parse_level_filter(std::string_view text);

struct Directive {
  std::string target;  // a target prefix; empty for every target
  std::string span;    // the text between "[" and "]"; empty when there is none
  LevelFilter level = LevelFilter::Trace;

  // A directive naming a span or span fields: no event is ever inside a span, so it matches none.
  bool needs_span() const { return !span.empty() && span != "{}"; }
};

class Filter {
 public:
  // A filter without directives: nothing passes.
  Filter() = default;

  // Strict: every non-empty piece between commas must be a valid directive, or the whole text is
  // rejected with the first offending piece named in the error.
  static Result<Filter> parse(std::string_view text);

  // warn, vl_zaderivezu=debug, beast=info, avahi=info.
  static Filter defaults();

  // The filter for a value of VL_ZADERIVEZU_LOG: unset, not valid UTF-8 or holding an invalid
  // directive gives the default; set and empty gives a filter that lets nothing pass.
  static Filter from_variable(const std::optional<std::string>& value);

  bool enabled(Level level, std::string_view target) const;

  // The most verbose level that any directive names (Off when there are none).
  LevelFilter most_verbose() const { return most_verbose_; }

 private:
  void add(Directive directive);

  std::vector<Directive> directives_;  // most specific first
  LevelFilter most_verbose_ = LevelFilter::Off;
};

}  // namespace vlz::log
