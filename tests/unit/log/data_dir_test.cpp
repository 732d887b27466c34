/*
 * Table-tests data_dir, which picks the base data directory from environment variables and a
 * passwd home lookup. Both sources are passed in as callables, so each case runs without touching
 * the real environment. An absolute XDG_DATA_HOME is used as is; otherwise HOME plus .local/share
 * is used, even when HOME is relative. Failing that, the passwd home plus .local/share is used,
 * and failing that, the current directory. An empty value counts as unset at each step, and a
 * relative XDG_DATA_HOME is skipped.
 */
#include "util/data_dir.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>

namespace vlz::util {
namespace {

struct DataDirCase {
  const char* name;
  std::map<std::string, std::string> env;  // variables that are set
  // What the passwd lookup returns for the case; nullopt stands for no entry at all.
  std::optional<std::string> passwd_home;
  std::filesystem::path expected;
};

// Lets gtest show the case name when it prints a parameter.
void PrintTo(const DataDirCase& c, std::ostream* os) { *os << c.name; }

class DataDirTable : public testing::TestWithParam<DataDirCase> {};

TEST_P(DataDirTable, FollowsTheXdgRules) {
  const auto& c = GetParam();
  // Answers nullopt for any name absent from the case's map, so an unset variable stays distinct
  // from one set to "".
  const EnvLookup env = [&](const char* name) -> std::optional<std::string> {
    const auto it = c.env.find(name);
    if (it == c.env.end()) return std::nullopt;
    return it->second;
  };
  EXPECT_EQ(data_dir(env, [&] { return c.passwd_home; }), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Log, DataDirTable,
    testing::Values(
        DataDirCase{"xdg_absolute_wins", {{"XDG_DATA_HOME", "/data/x"}, {"HOME", "/home/u"}}, "/pw", "/data/x"},
        DataDirCase{"xdg_relative_is_ignored",
                    {{"XDG_DATA_HOME", "data/x"}, {"HOME", "/home/u"}},
                    "/pw",
                    "/home/u/.local/share"},
        DataDirCase{
            "xdg_empty_is_ignored", {{"XDG_DATA_HOME", ""}, {"HOME", "/home/u"}}, "/pw", "/home/u/.local/share"},
        DataDirCase{"home_when_no_xdg", {{"HOME", "/home/u"}}, "/pw", "/home/u/.local/share"},
        DataDirCase{"relative_home_is_still_used", {{"HOME", "rel"}}, "/pw", "rel/.local/share"},
        DataDirCase{"empty_home_falls_to_passwd", {{"HOME", ""}}, "/pw", "/pw/.local/share"},
        DataDirCase{"unset_home_falls_to_passwd", {}, "/pw", "/pw/.local/share"},
        DataDirCase{"empty_passwd_home_gives_current_dir", {{"HOME", ""}}, "", "."},
        DataDirCase{"no_home_anywhere_gives_current_dir", {}, std::nullopt, "."}),
    [](const testing::TestParamInfo<DataDirCase>& p) { return std::string(p.param.name); });

// Calls the real passwd lookup for the running user and requires a non-empty path.
TEST(LogDataDir, PasswdHomeOfTheRealUserIsReadable) {
  // The real database always knows the user running the tests; the lookup must not fail on it.
  const auto home = passwd_home();
  ASSERT_TRUE(home.has_value());
  EXPECT_FALSE(home->empty());
}

}  // namespace
}  // namespace vlz::util
