/*
 * Table-tests Filter, which parses comma-separated directives and decides for each level and
 * target whether an event passes. A directive is one of three forms: a level alone sets a global
 * default, a target alone lets every level of that target pass, and target=level sets a level for
 * that target. A level is a case-insensitive word, off, or a digit from 0 to 5. Targets match by
 * string prefix, the longest matching target decides, and a later duplicate replaces an earlier
 * one. from_variable falls back to the built-in defaults when the variable is unset or any piece
 * is invalid, while parse reports the bad piece.
 */
#include "log/filter.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vlz::log {
namespace {

// One check: the level and target to ask about, and whether the filter must let them pass.
struct Probe {
  Level level;
  std::string_view target;
  bool passes;
};

struct FilterCase {
  const char* name;
  // nullopt models an unset variable, which is distinct from the empty string; the empty string
  // parses to a filter that passes nothing.
  std::optional<std::string> variable;
  std::vector<Probe> probes;
};

// Short aliases keep the probe tables readable.
constexpr auto T = Level::Trace;
constexpr auto D = Level::Debug;
constexpr auto I = Level::Info;
constexpr auto W = Level::Warn;
constexpr auto E = Level::Error;

// Prints the variable quoted, or "unset", so a failure shows which input was parsed.
void PrintTo(const FilterCase& c, std::ostream* os) { *os << (c.variable ? "\"" + *c.variable + "\"" : "unset"); }

class FilterTable : public testing::TestWithParam<FilterCase> {};

TEST_P(FilterTable, DecidesEachProbe) {
  // from_variable never fails: on invalid input it returns the defaults, which is why several
  // invalid cases share kDefaultProbes.
  const auto filter = Filter::from_variable(GetParam().variable);
  for (const auto& probe : GetParam().probes) {
    EXPECT_EQ(filter.enabled(probe.level, probe.target), probe.passes)
        << level_name(probe.level) << " " << probe.target;
  }
}

// Probes that tell the default filter apart from any other.
const std::vector<Probe> kDefaultProbes = {
    {W, "tokio", true},
    {I, "tokio", false},
    {E, "other", true},
    {D, "vl_zaderivezu", true},
    {D, "vl_zaderivezu::state", true},
    {T, "vl_zaderivezu::state", false},
    {I, "beast", true},
    {I, "beast::http", true},
    {D, "beast", false},
    {I, "avahi", true},
    {D, "avahi", false},
};

// In "1,a=0,b=2,c=3,d=4,e=5", digits run from 0 for off up to 5 for trace. So "1" lets error but
// not warn pass for any other target, "a=0" silences a even for errors, and "e=5" admits trace for
// e. In the "longer target" case, vl_zaderivezu::state=error outranks vl_zaderivezu=trace for that
// target, but vl_zaderivezu::web matches only the shorter directive and passes trace.
INSTANTIATE_TEST_SUITE_P(
    Log, FilterTable,
    testing::Values(
        FilterCase{"unset_gives_default", std::nullopt, kDefaultProbes},
        FilterCase{"not_utf8_gives_default", std::string("debug\xff"), kDefaultProbes},
        FilterCase{"one_invalid_piece_gives_default", "warn,vl_zaderivezu=verbose", kDefaultProbes},
        FilterCase{"level_number_above_five_gives_default", "vl_zaderivezu=6", kDefaultProbes},
        FilterCase{"blank_inside_piece_is_invalid", "warn, vl_zaderivezu=trace", kDefaultProbes},
        FilterCase{"target_with_equals_but_no_level_is_invalid", "vl_zaderivezu=", kDefaultProbes},
        FilterCase{"unclosed_span_is_invalid", "vl_zaderivezu[x=debug", kDefaultProbes},
        FilterCase{"empty_lets_nothing_pass", "", {{E, "vl_zaderivezu", false}, {E, "x", false}}},
        FilterCase{"only_commas_let_nothing_pass", ",,", {{E, "vl_zaderivezu", false}}},
        FilterCase{"debug_alone_applies_to_every_target",
                   "debug",
                   {{D, "beast", true}, {D, "anything", true}, {T, "vl_zaderivezu", false}}},
        FilterCase{"level_words_ignore_case", "DeBuG", {{D, "x", true}, {T, "x", false}}},
        FilterCase{"numbers_zero_to_five",
                   "1,a=0,b=2,c=3,d=4,e=5",
                   {{E, "x", true},
                    {W, "x", false},
                    {E, "a", false},
                    {W, "b", true},
                    {I, "b", false},
                    {I, "c", true},
                    {D, "c", false},
                    {D, "d", true},
                    {T, "d", false},
                    {T, "e", true}}},
        FilterCase{
            "target_alone_lets_every_level_pass", "vl_zaderivezu", {{T, "vl_zaderivezu::x", true}, {E, "y", false}}},
        FilterCase{"target_matches_by_prefix",
                   "vl_zaderivezu::net=trace",
                   {{T, "vl_zaderivezu::net::device_poller", true},
                    {T, "vl_zaderivezu::network", true},
                    {E, "vl_zaderivezu", false},
                    {E, "vl_zaderivezu::state", false}}},
        FilterCase{"longer_target_wins_whatever_the_order",
                   "vl_zaderivezu::state=error,vl_zaderivezu=trace,info",
                   {{W, "vl_zaderivezu::state", false},
                    {E, "vl_zaderivezu::state", true},
                    {T, "vl_zaderivezu::web", true},
                    {D, "other", false},
                    {I, "other", true}}},
        FilterCase{"target_beats_global_even_when_less_verbose",
                   "trace,vl_zaderivezu=warn",
                   {{I, "vl_zaderivezu", false}, {T, "other", true}}},
        FilterCase{"later_duplicate_target_wins",
                   "vl_zaderivezu=info,vl_zaderivezu=debug",
                   {{D, "vl_zaderivezu", true}, {T, "vl_zaderivezu", false}}},
        FilterCase{"later_duplicate_can_lower_the_level",
                   "vl_zaderivezu=trace,vl_zaderivezu=error",
                   {{W, "vl_zaderivezu", false}}},
        FilterCase{"warn_plus_program_at_trace",
                   "warn,vl_zaderivezu=trace",
                   {{T, "vl_zaderivezu::network::device_poller", true},
                    {I, "beast", false},
                    {W, "beast", true},
                    {I, "avahi", false}}},
        FilterCase{"off_silences_a_target", "info,avahi=off", {{E, "avahi", false}, {I, "beast", true}}},
        FilterCase{"span_directive_is_valid_and_matches_nothing",
                   "warn,vl_zaderivezu[conn{client_id=3}]=trace",
                   {{D, "vl_zaderivezu", false}, {W, "vl_zaderivezu", true}}},
        FilterCase{"span_alone_matches_nothing", "[request]=trace,error", {{W, "x", false}, {E, "x", true}}},
        FilterCase{"no_directive_matches_means_no_pass", "vl_zaderivezu=trace", {{E, "beast", false}}}),
    [](const testing::TestParamInfo<FilterCase>& p) { return std::string(p.param.name); });

// Unlike from_variable, parse returns an error whose text quotes the offending piece in backticks.
TEST(LogFilter, StrictParseNamesTheBadPiece) {
  const auto parsed = Filter::parse("warn,vl_zaderivezu=loud");
  ASSERT_FALSE(parsed.ok());
  EXPECT_NE(parsed.error().find("`vl_zaderivezu=loud`"), std::string::npos) << parsed.error();
}

// most_verbose is the loosest level across all directives: the defaults reach debug and the empty
// filter is off. For "error,vl_zaderivezu=trace,vl_zaderivezu=info" it is info, because the later
// duplicate replaced trace.
TEST(LogFilter, MostVerboseIsTheFastPathBound) {
  EXPECT_EQ(Filter::defaults().most_verbose(), LevelFilter::Debug);
  EXPECT_EQ(Filter::from_variable("").most_verbose(), LevelFilter::Off);
  EXPECT_EQ(Filter::from_variable("error,vl_zaderivezu=trace,vl_zaderivezu=info").most_verbose(), LevelFilter::Info);
}

}  // namespace
}  // namespace vlz::log
