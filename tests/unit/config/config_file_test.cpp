/*
 * Exercises the configuration file end to end: its path under XDG_DATA_HOME, the exact pretty text
 * it is saved as, loading with one log event per outcome and defaults for any unusable file, the
 * size bound at load, atomic replacement that a killed save leaves whole, and removal of
 * temporaries left by killed saves. It also covers how ConfigSaver reports runs of failures
 * through RepeatedFailures and how a file that start-up refused is moved aside before the first
 * save writes over it. Each fixture test gets its own temporary data directory, set in the
 * environment by SetUp and removed by TearDown.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

#include "config/config_file.hpp"
#include "config/rejected_config.hpp"
#include "config/repeated_failures.hpp"
#include "log/log.hpp"
#include "util/atomic_file.hpp"

namespace vlz::test {
namespace {

namespace fs = std::filesystem;

// A private XDG_DATA_HOME for each test.
class ConfigFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vlz-config-XXXXXX";
    // mkdtemp replaces the X's in place and creates the directory, so each test gets a fresh,
    // distinct root.
    root_ = mkdtemp(pattern);
    ::setenv("XDG_DATA_HOME", root_.c_str(), 1);
    // Where the code under test is expected to put the file, derived from the data directory just
    // set.
    path_ = root_ / "vl-zaderivezu" / "config.json";
  }
  void TearDown() override {
    ::unsetenv("XDG_DATA_HOME");
    fs::remove_all(root_);
  }
  void write(const std::string& text) {
    // Creates the directory first, as a fresh root has none.
    fs::create_directories(path_.parent_path());
    std::ofstream(path_, std::ios::binary) << text;
  }
  std::string read() {
    std::ifstream in(path_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  fs::path root_;
  fs::path path_;
};

TEST_F(ConfigFileTest, PathFollowsTheDataDirectory) { EXPECT_EQ(config::config_path(), path_); }

TEST_F(ConfigFileTest, SavedTextIsPrettyAndExact) {
  // Empty config: null interface and an empty object for names, two-space indentation, no final
  // line feed.
  EXPECT_EQ(config::config_text({}), "{\n  \"active_interface\": null,\n  \"channel_names\": {}\n}");
  config::AppConfig cfg{"eth0", {{"MK8-1A2B3C", {{0, "Kick"}}}}};
  EXPECT_EQ(config::config_text(cfg),
            "{\n  \"active_interface\": \"eth0\",\n  \"channel_names\": {\n    \"MK8-1A2B3C\": {\n"
            "      \"0\": \"Kick\"\n    }\n  }\n}");
}

TEST_F(ConfigFileTest, RoundTripKeepsAwkwardNames) {
  // Quotes, backslash, non-ASCII text, a tab and channel 63 must all survive save and load
  // unchanged.
  config::AppConfig cfg{"enp0s31f6", {{"MK8-1A2B3C", {{0, "Say \"hi\""}, {3, "back\\slash"}, {7, "Ünïcödé ドラム"}}},
                                     {"NB-000001", {{63, "tab\there"}}}}};
  log::ScopedCapture capture("vl_zaderivezu::config=debug");
  config::save_config(cfg);
  EXPECT_EQ(capture.with_message("Config saved").size(), 1u);
  EXPECT_EQ(config::load_config(), cfg);
  // The interface is logged in Some("…") form.
  EXPECT_EQ(capture.with_message("Loaded config").at(0).field("iface"), "Some(\"enp0s31f6\")");
}

TEST_F(ConfigFileTest, UnusableFilesGiveDefaultsWithOneEvent) {
  struct Case {
    const char* what;
    std::optional<std::string> content;  // nullopt: no file
    const char* event;
  };
  // A missing file gets its own message; unreadable bytes (invalid UTF-8) are a read failure, and
  // every other malformed text a parse failure.
  const Case cases[] = {
      {"missing", std::nullopt, "No config yet, using defaults"},
      {"empty", "", "Config parse failed, using defaults"},
      {"not JSON", "{active_interface: eth0}", "Config parse failed, using defaults"},
      {"not an object", "[\"eth0\"]", "Config parse failed, using defaults"},
      {"null names", R"({"active_interface":"eth0","channel_names":null})", "Config parse failed, using defaults"},
      {"channel key not a number", R"({"active_interface":"eth0","channel_names":{"d":{"x":"a"}}})",
       "Config parse failed, using defaults"},
      {"duplicate key", R"({"active_interface":"eth0","active_interface":"eth1"})",
       "Config parse failed, using defaults"},
      {"trailing text", R"({} {})", "Config parse failed, using defaults"},
      {"not UTF-8", "{\"active_interface\":\"\xff\"}", "Config read failed, using defaults"},
  };
  for (const auto& c : cases) {
    // Removed for each case, so a file written by the previous case cannot be what the next one
    // loads.
    fs::remove_all(root_ / "vl-zaderivezu");
    if (c.content) write(*c.content);
    log::ScopedCapture capture("vl_zaderivezu::config=debug");
    EXPECT_EQ(config::load_config(), config::AppConfig{}) << c.what;
    const auto events = capture.events();
    ASSERT_EQ(events.size(), 1u) << c.what;
    EXPECT_EQ(events[0].message, c.event) << c.what;
  }
}

TEST_F(ConfigFileTest, DirectoryInPlaceOfTheFileIsAReadFailure) {
  fs::create_directories(path_);
  log::ScopedCapture capture("vl_zaderivezu::config=debug");
  EXPECT_EQ(config::load_config(), config::AppConfig{});
  EXPECT_EQ(capture.events().at(0).message, "Config read failed, using defaults");
}

TEST_F(ConfigFileTest, LenientWhereTheFormatAllows) {
  // Unknown keys are ignored. The second "d" replaces the first, so only channel 2 stays, unlike a
  // repeated top-level key, which an earlier case refuses.
  write(R"({"extra":[1,{"a":null}],"channel_names":{"d":{"1":"a","1":"b"},"d":{"2":"c"}}})");
  const auto cfg = config::load_config();
  EXPECT_FALSE(cfg.active_interface);
  // A repeated map key lets the later entry win.
  EXPECT_EQ(cfg.channel_names, (config::ChannelNames{{"d", {{2, "c"}}}}));
  write("{}");
  EXPECT_EQ(config::load_config(), config::AppConfig{});
}

TEST(RepeatedFailures, SaysTheFirstFailureOfACauseAndCountsTheRest) {
  config::RepeatedFailures failures;
  struct Step {
    const char* what;
    std::optional<std::string> failure;  // nothing: the operation succeeded
    bool said;                           // for a failure: whether it is to be said
    std::uint64_t counted;               // for a success: the failures it reports
  };
  // Traced: three "No space" failures, one "Permission denied" and one more "No space" make five,
  // which the next success returns and clears; after that the old cause is said again.
  const Step steps[] = {
      {"a success with nothing before it", std::nullopt, false, 0},
      {"the first failure", "No space left on device", true, 0},
      {"the same cause again", "No space left on device", false, 0},
      {"and again", "No space left on device", false, 0},
      {"another cause", "Permission denied", true, 0},
      {"the first cause once more", "No space left on device", true, 0},
      {"a success reports all five", std::nullopt, false, 5},
      {"after it the old cause is new again", "No space left on device", true, 0},
      {"a success reports that one", std::nullopt, false, 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.failure) {
      EXPECT_EQ(failures.failed(*step.failure), step.said);
    } else {
      EXPECT_EQ(failures.succeeded(), step.counted);
    }
  }
}

TEST_F(ConfigFileTest, ASaveThatKeepsFailingForOneCauseIsLoggedOnceAndItsEndCountsThem) {
  // With a directory at the file's path, all 40 saves fail with the same error, yet only the first
  // is logged.
  fs::create_directories(path_);  // a folder where the file should be: every write fails alike
  config::ConfigSaver saver;
  log::ScopedCapture capture("vl_zaderivezu::config=debug");
  for (int i = 0; i < 40; ++i) saver.save(config::config_text({"eth0", {}}));
  const auto failed = capture.with_message("Config write failed");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].field("error"), "Is a directory");

  fs::remove(path_);
  saver.save(config::config_text({"eth1", {}}));
  const auto again = capture.with_message("Config written again after failed saves");
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].level, log::Level::Info);
  // The recovery event carries all 40 failures and is logged at Info.
  EXPECT_EQ(again[0].field("failed_saves"), "40");
  EXPECT_EQ(capture.with_message("Config saved").size(), 1u);
  EXPECT_EQ(config::load_config().active_interface, "eth1");

  fs::remove(path_);
  fs::create_directories(path_);
  saver.save(config::config_text({"eth2", {}}));
  // The success at 864 reset the count, so a failure after it is logged again.
  EXPECT_EQ(capture.with_message("Config write failed").size(), 2u) << "a new run of failures is said again";
}

TEST_F(ConfigFileTest, FailedSavesAreLoggedAndAbandoned) {
  // A file where the folder should be: even root cannot create the folder.
  std::ofstream(root_ / "blocker") << "x";
  ::setenv("XDG_DATA_HOME", (root_ / "blocker").c_str(), 1);
  {
    log::ScopedCapture capture("vl_zaderivezu::config=debug");
    config::save_config({});
    ASSERT_EQ(capture.events().size(), 1u);
    EXPECT_EQ(capture.events()[0].message, "Could not create config dir");
  }
  // A folder where the file should be: the write fails and the folder stays.
  ::setenv("XDG_DATA_HOME", root_.c_str(), 1);
  fs::create_directories(path_);
  log::ScopedCapture capture("vl_zaderivezu::config=debug");
  config::save_config({});
  ASSERT_EQ(capture.events().size(), 1u);
  EXPECT_EQ(capture.events()[0].message, "Config write failed");
  EXPECT_TRUE(fs::is_directory(path_));
  // The parent holds only the directory named config.json; the failed write left no temporary
  // behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(path_.parent_path()), {}), 1);  // no temporary left
}

// A process that saves `text` and dies just before the rename; its exit status.
int die_before_rename(const fs::path& path, const std::string& text) {
  // The hook given to replace_file_atomically exits with status 3. So 3 shows the hook was
  // reached, 0 that the save returned without calling it, and -1 that fork or waitpid failed.
  const pid_t child = fork();
  if (child == 0) {
    (void)util::replace_file_atomically(path, text, [] { _exit(3); });
    _exit(0);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  return WEXITSTATUS(status);
}

TEST_F(ConfigFileTest, CrashBeforeTheRenameLeavesTheOldFileWhole) {
  config::save_config({"eth0", {}});
  const std::string before = read();
  ASSERT_EQ(die_before_rename(path_, config::config_text({"wlan0", {}})), 3);
  EXPECT_EQ(read(), before);
  EXPECT_EQ(config::load_config().active_interface, "eth0");
}

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

TEST_F(ConfigFileTest, TemporaryFilesOfKilledSavesAreRemovedAndNothingElse) {
  config::save_config({"eth0", {}});
  ASSERT_EQ(die_before_rename(path_, config::config_text({"wlan0", {}})), 3);
  ASSERT_EQ(die_before_rename(path_, config::config_text({"wlan1", {}})), 3);
  const fs::path dir = path_.parent_path();
  // config.json plus one temporary from each killed save.
  ASSERT_EQ(names_in(dir).size(), 3u) << "the two killed saves left no temporary file";
  // Near misses of the temporaries' names: no number, a non-numeric or negative number, an extra
  // suffix, another base name, no leading dot, an upper-case extension. Every one must survive the
  // cleanup.
  const std::set<std::string> look_alikes = {
      ".config.json.tmp", ".config.json.12a.tmp", ".config.json.123.tmp.bak", ".config.json.-1.tmp",
      ".other.json.123.tmp", "config.json.123.tmp", ".config.json.123.TMP"};
  for (const auto& name : look_alikes) std::ofstream(dir / name) << "x";

  config::remove_abandoned_saves();

  std::set<std::string> expected = look_alikes;
  expected.insert("config.json");
  EXPECT_EQ(names_in(dir), expected);
  EXPECT_EQ(config::load_config().active_interface, "eth0");
}

TEST_F(ConfigFileTest, ASaveUnderWayKeepsItsTemporaryFile) {
  config::save_config({"eth0", {}});
  std::mutex mutex;
  std::condition_variable changed;
  bool written = false;
  bool cleaned = false;
  std::error_code saved;
  // The saver blocks inside its pre-rename hook until cleaned is set, so the cleanup runs while
  // this save's temporary exists.
  std::thread saver([&] {
    saved = util::replace_file_atomically(path_, config::config_text({"wlan0", {}}), [&] {
      std::unique_lock lock(mutex);
      written = true;
      changed.notify_all();
      changed.wait(lock, [&] { return cleaned; });
    });
  });
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return written; });
  }
  config::remove_abandoned_saves();
  // config.json and the live save's temporary: the cleanup must not touch a temporary whose save
  // is still running.
  EXPECT_EQ(names_in(path_.parent_path()).size(), 2u) << "the temporary file of a live save was removed";
  {
    std::lock_guard lock(mutex);
    cleaned = true;
  }
  changed.notify_all();
  saver.join();
  // Once released, the save completes and its rename installs wlan0.
  EXPECT_FALSE(saved) << saved.message();
  EXPECT_EQ(config::load_config().active_interface, "wlan0");
}

TEST_F(ConfigFileTest, AFileOverTheSizeBoundIsRefusedAndLeftAsItIs) {
  // A valid configuration padded with blanks to exactly `size` bytes.
  const auto padded = [](std::size_t size) {
    std::string text = R"({"active_interface":"eth0","channel_names":{}})";
    text.resize(size, ' ');
    return text;
  };
  {
    // Exactly at the bound the file still loads.
    write(padded(config::kMaxConfigFileBytes));
    log::ScopedCapture capture("vl_zaderivezu::config=debug");
    EXPECT_EQ(config::load_config().active_interface, "eth0");
    EXPECT_EQ(capture.with_message("Loaded config").size(), 1u);
  }
  const std::string too_large = padded(config::kMaxConfigFileBytes + 1);
  write(too_large);
  log::ScopedCapture capture("vl_zaderivezu::config=debug");
  EXPECT_EQ(config::load_config(), config::AppConfig{});
  const auto events = capture.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].message, "Config read failed, using defaults");
  EXPECT_EQ(events[0].field("error"), "file is larger than the 4194304 bytes a configuration may have");
  // A refused file stays on disk byte for byte.
  EXPECT_EQ(read(), too_large);
}

// Compact text: {"active_interface":"eth0","channel_names":{"MK8-000000":{"0":"<name>",...},...}}
// with `devices` devices of 64 named channels each.
std::string compact_config(std::size_t devices, const std::string& name) {
  std::string text = R"({"active_interface":"eth0","channel_names":{)";
  for (std::size_t d = 0; d < devices; ++d) {
    // Numbering from 100000 gives every device id six digits, so each device entry has the same
    // length.
    text += (d ? ",\"MK8-" : "\"MK8-") + std::to_string(100000 + d) + "\":{";
    for (int c = 0; c < 64; ++c) text += (c ? ",\"" : "\"") + std::to_string(c) + "\":\"" + name + "\"";
    text += "}";
  }
  return text + "}}";
}

// A compact file that earlier versions read (up to 1 MiB) grows when the program rewrites it
// pretty-printed; what it grows to must still be read, or the next start loses every setting.
TEST_F(ConfigFileTest, ACompactFileThatLoadsLoadsAgainOnceSavedPrettyPrinted) {
  // 959 devices with 64 names each, asserted to come to 1,048,232 bytes compact.
  const std::string compact = compact_config(959, "Overhead ");
  ASSERT_EQ(compact.size(), 1'048'232u);  // within the 1 MiB that earlier versions read
  write(compact);
  const auto loaded = config::load_config();
  ASSERT_EQ(loaded.channel_names.size(), 959u);

  config::ConfigSaver().save(config::config_text({"enp0s31f6", loaded.channel_names}));
  // Pretty-printed, the same names exceed 1 MiB but must still load.
  EXPECT_GT(fs::file_size(path_), 1024u * 1024u);
  log::ScopedCapture capture("vl_zaderivezu::config=debug");
  EXPECT_EQ(config::load_config(), (config::AppConfig{"enp0s31f6", loaded.channel_names}));
  EXPECT_EQ(capture.with_message("Loaded config").size(), 1u);
}

// A compact file within the bound whose names, saved, would pass it: refused at load, as the
// program never writes such a file, and left as it is.
TEST_F(ConfigFileTest, ACompactFileThatWouldSaveLargerThanTheBoundIsRefused) {
  // 5000 devices of 64 empty names: the asserted compact size is within the bound, but the names
  // alone would exceed it once saved.
  const std::string compact = compact_config(5000, "");
  ASSERT_LE(compact.size(), config::kMaxConfigFileBytes);
  write(compact);
  log::ScopedCapture capture("vl_zaderivezu::config=debug");
  EXPECT_EQ(config::load_config(), config::AppConfig{});
  const auto events = capture.with_message("Config read failed, using defaults");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(events[0].field("error")->ends_with(" bytes once saved, more than the 4194304 bytes a configuration "
                                                  "may have"))
      << *events[0].field("error");
  // The refused file is left unchanged.
  EXPECT_EQ(read(), compact);
}

}  // namespace
}  // namespace vlz::test

namespace vlz::test {
namespace {

// Keeps names that start with the prefix of files moved aside, look-alikes with that prefix
// included.
std::set<std::string> kept_aside(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& name : names_in(dir)) {
    if (name.starts_with("config.json.rejected-")) names.insert(name);
  }
  return names;
}

// A compact file 1,000 bytes within the bound, of few but long names: pretty-printed, with 8 bytes
// more for each of its 4,000 names, it would pass the bound.
std::string compact_just_within_the_bound() {
  constexpr std::size_t kNames = 4000;
  const auto text = [](std::size_t name_length) {
    std::string out = R"({"active_interface":"eth0","channel_names":{"MK8-1A2B3C":{)";
    for (std::size_t c = 0; c < kNames; ++c) {
      out += (c ? ",\"" : "\"") + std::to_string(c) + "\":\"" + std::string(name_length, 'n') + "\"";
    }
    return out + "}}}";
  };
  // text(0) is the skeleton with empty names; dividing the room left 1000 bytes below the bound by
  // 4000 names gives each name's length, rounded down, so the file ends at least 1000 bytes under
  // the bound.
  const std::size_t length = (config::kMaxConfigFileBytes - 1000 - text(0).size()) / kNames;
  std::string compact = text(length);
  EXPECT_LE(compact.size(), config::kMaxConfigFileBytes);
  EXPECT_GT(compact.size() + 8 * kNames, config::kMaxConfigFileBytes);
  return compact;
}

// A file that start-up refused holds settings the program never took in: the first save moves it
// aside, with one ERROR that names both paths and says why start-up refused it, instead of writing
// over it.
TEST_F(ConfigFileTest, TheFirstSaveKeepsAFileThatFailedToLoadBesideIt) {
  std::string over_the_bound = R"({"active_interface":"eth0","channel_names":{}})";
  over_the_bound.resize(config::kMaxConfigFileBytes + 1, ' ');
  struct Case {
    const char* what;
    std::string content;
  };
  const Case cases[] = {
      {"empty", ""},
      {"cut short by a crash", R"({"active_interface":"eth0","channel_names":{"MK8-1A2B3C":{"0":"Kick")"},
      {"a wrong type", R"({"active_interface":"eth0","channel_names":{"MK8-1A2B3C":{"0":7}}})"},
      {"not UTF-8", "{\"active_interface\":\"\xff\"}"},
      {"larger than the bound", over_the_bound},
      {"names past the bound once saved", compact_just_within_the_bound()},
  };
  const std::string saved = config::config_text({"eth1", {}});
  // A UTC timestamp: eight date digits, T, six time digits, six fractional digits, Z.
  const std::regex kept_name(R"(config\.json\.rejected-\d{8}T\d{6}\.\d{6}Z)");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(path_.parent_path());
    write(c.content);
    log::ScopedCapture capture("vl_zaderivezu::config=debug");
    ASSERT_EQ(config::load_config(), config::AppConfig{});
    // The reason load gave for refusing the file; the kept-aside event must repeat the same text.
    const auto refused = capture.events().at(0).field("error");

    // A fresh saver for each case, so every case starts from its first save.
    config::ConfigSaver saver;
    saver.save(saved);
    EXPECT_EQ(read(), saved);
    const auto kept = kept_aside(path_.parent_path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(std::regex_match(*kept.begin(), kept_name)) << *kept.begin();
    std::ifstream in(path_.parent_path() / *kept.begin(), std::ios::binary);
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == c.content) << "the kept file differs";
    const auto said = capture.with_message("Config that failed to load kept aside before saving over it");
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].level, log::Level::Error);
    EXPECT_EQ(said[0].field("path"), log::debug(path_));
    EXPECT_EQ(said[0].field("kept_as"), log::debug(path_.parent_path() / *kept.begin()));
    EXPECT_EQ(said[0].field("error"), refused);

    // The second save writes over the file the first one wrote, so no second copy is moved aside.
    saver.save(config::config_text({"eth2", {}}));  // over its own file now
    EXPECT_EQ(kept_aside(path_.parent_path()).size(), 1u);
    EXPECT_EQ(config::load_config().active_interface, "eth2");
  }
}

TEST_F(ConfigFileTest, AMissingFileOrOneThatLoadsIsJustReplaced) {
  // No file, a partial object and an empty object: each is replaced with no copy kept and no error
  // logged.
  const std::optional<std::string> cases[] = {std::nullopt, R"({"active_interface":"eth0"})", "{}"};
  for (const auto& content : cases) {
    SCOPED_TRACE(content.value_or("no file"));
    fs::remove_all(path_.parent_path());
    if (content) write(*content);
    log::ScopedCapture errors("vl_zaderivezu::config=error");
    config::ConfigSaver().save(config::config_text({"eth1", {}}));
    EXPECT_EQ(config::load_config().active_interface, "eth1");
    EXPECT_TRUE(kept_aside(path_.parent_path()).empty());
    EXPECT_TRUE(errors.events().empty());
  }
}

TEST_F(ConfigFileTest, OnlyTheNewestFilesKeptAsideStay) {
  // Four older kept files in timestamp form; their names sort in time order.
  const std::set<std::string> older = {
      "config.json.rejected-20240101T000000.000000Z", "config.json.rejected-20250101T000000.000000Z",
      "config.json.rejected-20250601T120000.000001Z", "config.json.rejected-20250601T120000.000002Z"};
  // Names that do not follow the timestamp form: none may be pruned or counted among the kept
  // files.
  const std::set<std::string> look_alikes = {"config.json.rejected-mine", "config.json.rejected-20200101T000000Z",
                                             "other.json.rejected-20200101T000000.000000Z"};
  write("not a configuration");
  for (const auto& name : older) std::ofstream(path_.parent_path() / name) << "old";
  for (const auto& name : look_alikes) std::ofstream(path_.parent_path() / name) << "mine";

  config::ConfigSaver().save(config::config_text({"eth1", {}}));

  auto kept = kept_aside(path_.parent_path());
  // kept_aside picks up the two look-alikes that share the prefix; erasing them leaves only the
  // files in timestamp form.
  for (const auto& name : look_alikes) EXPECT_EQ(kept.erase(name), name.starts_with("config.json") ? 1u : 0u);
  // After the save only kKeptRejected timestamped files remain: the file just refused and the
  // newest of the older ones.
  ASSERT_EQ(kept.size(), config::kKeptRejected);
  auto newest = kept.rbegin();
  std::ifstream in(path_.parent_path() / *newest, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not a configuration");
  // After the just-refused file, the two newest of the older files stay, in descending order.
  EXPECT_EQ(*++newest, "config.json.rejected-20250601T120000.000002Z");
  EXPECT_EQ(*++newest, "config.json.rejected-20250601T120000.000001Z");
}

}  // namespace
}  // namespace vlz::test
