/*
 * Tests the limits on saved channel names: how many devices may hold names, and how large the
 * saved configuration may grow. StateHarness keeps names in its state, saves them through
 * h.settle_saves and exposes the saved text and the saved configs; DataDirectory writes that text
 * to disk and loads it back as start-up does. names_filling builds name sets whose saved text,
 * with no interface selected, is an exact number of bytes. This lets each test place an edit just
 * inside or just past the bound. The tests also check that start-up and edits agree on that bound.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>

#include "config/config_file.hpp"
#include "state/channel_names.hpp"
#include "state_harness.hpp"

namespace vlz::test {
namespace {

using state::ChannelNames;

// Distinct device names; the digit count sets their length.
std::string device_name(std::size_t i) { return "MK8-" + std::to_string(i); }

const std::string kFileTooLarge =
    "The channel names would make the configuration larger than the 4194304 bytes it may have: clear names you "
    "no longer use";

// The most bytes a save of the names may take with no interface selected: the longest interface
// name must fit where null stands.
constexpr std::size_t kNamesFileBound = config::kMaxConfigFileBytes - config::kInterfaceNameRoom + 4;

// Names whose saved text, with no interface selected, is `bytes` long to the byte: 1,000 devices
// with channels 0 to 62 named (63 stays free), the names lengthened a character at a time, all but
// the name "n" of the first device's channel 0.
config::ChannelNames names_filling(std::size_t bytes) {
  // Starts from 63,000 one-character names and lengthens them until the text is exactly `bytes`
  // long.
  config::ChannelNames names;
  for (std::size_t d = 0; d < 1000; ++d) {
    auto& channels = names[device_name(d)];
    for (std::uint64_t c = 0; c < 63; ++c) channels[c] = std::string(1, 'n');
  }
  const std::size_t start = config::config_text(std::nullopt, names).size();
  EXPECT_LE(start, bytes);
  // The min keeps this from underflowing when the start is already past `bytes`.
  std::size_t missing = bytes - std::min(start, bytes);
  for (auto& [device, channels] : names) {
    for (auto& [channel, name] : channels) {
      // Device 0's channel 0 stays "n" so that tests can lengthen it by a known number of bytes.
      if (device == device_name(0) && channel == 0) continue;
      // Each name grows only up to the longest allowed name; what is left moves on to the next
      // one.
      const std::size_t more = std::min(missing, ChannelNames::kMaxChannelNameChars - name.size());
      name.append(more, 'n');
      missing -= more;
    }
  }
  // Fails if the names could not take up every missing byte.
  EXPECT_EQ(config::config_text(std::nullopt, names).size(), bytes);
  return names;
}

// config.json in a private data directory, written and read back as the program does.
class DataDirectory {
 public:
  // mkdtemp creates a fresh directory from the pattern. XDG_DATA_HOME is pointed at it so that
  // saving and loading use config.json there.
  DataDirectory() {
    char pattern[] = "/tmp/vlz-names-XXXXXX";
    root_ = ::mkdtemp(pattern);
    ::setenv("XDG_DATA_HOME", root_.c_str(), 1);
  }
  // Undoes the environment change and deletes the directory with everything in it.
  ~DataDirectory() {
    ::unsetenv("XDG_DATA_HOME");
    std::filesystem::remove_all(root_);
  }
  // Saves the text as the program would, then reads the configuration back through the start-up
  // loader.
  config::AppConfig save_and_load(std::string_view text) {
    EXPECT_TRUE(config::ConfigSaver().save(text));
    return config::load_config();
  }

 private:
  std::filesystem::path root_;
};

class ChannelNameBoundsTest : public ::testing::Test {
 protected:
  StateHarness h;
};

TEST_F(ChannelNameBoundsTest, NamesAreKeptForABoundedNumberOfDevices) {
  constexpr std::size_t kBound = ChannelNames::kMaxNamedDevices;
  config::ChannelNames all_but_one;
  // Names one device fewer than the bound, so the next edit fills the last place.
  for (std::size_t i = 0; i + 1 < kBound; ++i) all_but_one[device_name(i)][0] = "Kick";
  h.state->replace_channel_names(all_but_one);
  ASSERT_TRUE(h.state->set_channel_name(device_name(kBound - 1), 0, "Kick"));
  h.settle_saves();
  EventLog events(*h.events);
  const auto saves = h.saves.size();

  const auto refused = h.state->set_channel_name(device_name(kBound), 0, "Vox");
  h.settle_saves();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Channel names are kept for at most 1024 devices: clear the names of a device you no "
                             "longer use before naming another");
  // The count of named devices stays at the bound; no save and no event follow the refusal.
  EXPECT_EQ(h.state->channel_names().size(), kBound);
  EXPECT_EQ(h.saves.size(), saves);
  EXPECT_TRUE(events.take().empty());

  struct Case {
    const char* what;
    std::string device;
    std::optional<std::string> name;
    std::size_t devices_after;
  };
  const Case cases[] = {
      {"a named device takes another name", device_name(0), "Snare", kBound},
      {"clearing on an unnamed device is no new device", device_name(kBound), std::nullopt, kBound},
      {"a blank name only clears", device_name(kBound), "  ", kBound},
      {"clearing a device's last name frees its place", device_name(1), std::nullopt, kBound - 1},
      {"which a new device can take", device_name(kBound), "Vox", kBound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Device 0 already has channel 0 named, so its case names channel 1; every other case uses
    // channel 0.
    const auto channel = c.device == device_name(0) ? 1u : 0u;
    EXPECT_TRUE(h.state->set_channel_name(c.device, channel, c.name));
    EXPECT_EQ(h.state->channel_names().size(), c.devices_after);
  }
  // The last case filled the freed place again, so a further new device is refused.
  EXPECT_FALSE(h.state->set_channel_name(device_name(kBound + 1), 0, "Tom"));
}

TEST_F(ChannelNameBoundsTest, AnEditPastTheFileBoundIsRefusedAndUndoneWhileOneThatFitsIsSaved) {
  // Ten bytes below the bound, so an edit that adds ten bytes fits and one that adds eleven does
  // not.
  const config::ChannelNames before = names_filling(kNamesFileBound - 10);
  h.state->replace_channel_names(before);
  EventLog events(*h.events);

  struct Case {
    const char* what;
    std::string device;
    std::uint64_t channel;
    std::string name;
  };
  const Case refused[] = {
      {"the first name of a new device", "MK8-new", 0, "x"},
      {"a new channel of a named device", device_name(0), 63, "x"},
      {"a name 11 characters longer", device_name(0), 0, std::string(12, 'n')},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    const auto result = h.state->set_channel_name(c.device, c.channel, c.name);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), kFileTooLarge);
    // A refused edit leaves every name as it was, saves nothing and publishes nothing.
    EXPECT_EQ(h.state->channel_names(), before);
  }
  h.settle_saves();
  EXPECT_TRUE(h.saves.empty());
  EXPECT_TRUE(events.take().empty());

  // Eleven characters add exactly ten bytes, so the saved text is exactly at the bound.
  ASSERT_TRUE(h.state->set_channel_name(device_name(0), 0, std::string(11, 'n')));
  h.settle_saves();
  EXPECT_EQ(h.saved_text.size(), kNamesFileBound);
  EXPECT_EQ(h.state->channel_names().at(device_name(0)).at(0), std::string(11, 'n'));
  EXPECT_EQ(events.take().size(), 1u);
}

TEST_F(ChannelNameBoundsTest, ClearingANameIsNeverRefused) {
  // Past the bound, as only a file written by hand can be.
  h.state->replace_channel_names(names_filling(kNamesFileBound + 100));
  // Lengthening is refused while the names are past the bound, but clearing still goes through and
  // is saved.
  EXPECT_FALSE(h.state->set_channel_name(device_name(0), 0, "nn"));
  ASSERT_TRUE(h.state->set_channel_name(device_name(0), 0, std::nullopt));
  h.settle_saves();
  ASSERT_EQ(h.saves.size(), 1u);
  EXPECT_FALSE(h.saves[0].channel_names.at(device_name(0)).contains(0));
}

TEST_F(ChannelNameBoundsTest, AFileAtTheBoundIsReadBackByStartUpEvenAfterASwitchToTheLongestInterfaceName) {
  h.state->replace_channel_names(names_filling(kNamesFileBound - 10));
  ASSERT_TRUE(h.state->set_channel_name(device_name(0), 0, std::string(11, 'n')));
  h.settle_saves();
  ASSERT_EQ(h.saved_text.size(), kNamesFileBound);
  DataDirectory data;
  // A file at the bound with no interface selected is read back as saved.
  EXPECT_EQ(data.save_and_load(h.saved_text), (config::AppConfig{std::nullopt, h.state->channel_names()}));

  const std::string longest(15, '\x01');  // Linux's longest interface name, every byte written as \u0001
  h.select(longest, "10.0.0.1");
  h.settle_saves();
  // With the longest interface name in place of null, the text still fits the file limit and loads
  // back.
  EXPECT_LE(h.saved_text.size(), config::kMaxConfigFileBytes);
  EXPECT_EQ(data.save_and_load(h.saved_text), (config::AppConfig{longest, h.state->channel_names()}));
}

// Start-up and the edits apply one bound: a file that start-up took in takes an edit that keeps
// its size, whatever interface is selected, and what that edit saves is taken in again.
TEST_F(ChannelNameBoundsTest, AFileStartUpTookInTakesAnEditOfTheSameSize) {
  DataDirectory data;
  config::ChannelNames at_bound = names_filling(kNamesFileBound);
  // The largest saved size of names at the bound counts room for the longest interface name, so it
  // equals the file limit.
  ASSERT_EQ(config::largest_saved_size(at_bound), config::kMaxConfigFileBytes);
  const config::AppConfig loaded = data.save_and_load(config::config_text({"eth0", at_bound}));
  ASSERT_EQ(loaded.channel_names, at_bound) << "start-up refused a file within the bound";

  h.select("eth0", "10.0.0.1");
  h.state->replace_channel_names(loaded.channel_names);
  ASSERT_EQ(at_bound.at(device_name(0)).at(0), "n");
  // Replacing "n" with "m" keeps the size, so it is accepted and what it saves loads back in full.
  ASSERT_TRUE(h.state->set_channel_name(device_name(0), 0, "m"));
  h.settle_saves();
  EXPECT_EQ(data.save_and_load(h.saved_text), (config::AppConfig{"eth0", h.state->channel_names()}));

  // Adding a character would pass the bound, and the edit is refused.
  const auto longer = h.state->set_channel_name(device_name(0), 0, "mm");
  ASSERT_FALSE(longer);
  EXPECT_EQ(longer.error(), kFileTooLarge);
  config::ChannelNames past_bound = names_filling(kNamesFileBound + 1);
  // One byte past the bound, start-up loads an empty default configuration.
  EXPECT_EQ(data.save_and_load(config::config_text({"eth0", past_bound})), config::AppConfig{})
      << "start-up took in names that an edit would refuse";
}

TEST_F(ChannelNameBoundsTest, TheBiggestRigFillsLessThanHalfTheFile) {
  // 1,024 eight-channel devices, every channel named with the six characters the app's name field keeps.
  struct Rig {
    const char* what;
    std::string device_prefix;
    std::string name;
  };
  const Rig rigs[] = {
      {"ASCII names", "MK8-", "Kick 1"},
      {"four-byte characters, 63-byte device names", std::string(56, 'd'), "\U0001F941\U0001F941\U0001F941"
                                                                             "\U0001F941\U0001F941\U0001F941"},
  };
  for (const Rig& rig : rigs) {
    SCOPED_TRACE(rig.what);
    StateHarness fresh;
    // Adding 1,000,000 gives seven-digit numbers, so with the 56-character prefix each device name
    // is 63 bytes.
    const auto device = [&](std::size_t i) { return rig.device_prefix + std::to_string(1'000'000 + i); };
    config::ChannelNames rig_but_one_name;
    for (std::size_t i = 0; i < ChannelNames::kMaxNamedDevices; ++i) {
      for (std::uint64_t c = 0; c < 8; ++c) rig_but_one_name[device(i)][c] = rig.name;
    }
    const std::string last = device(ChannelNames::kMaxNamedDevices - 1);
    // Leaves the last name out so that setting it makes a save of the full rig.
    rig_but_one_name[last].erase(7);
    fresh.state->replace_channel_names(std::move(rig_but_one_name));
    ASSERT_TRUE(fresh.state->set_channel_name(last, 7, rig.name));
    fresh.settle_saves();
    // Even with 1,024 devices of eight names each, the saved text stays under half the file limit.
    EXPECT_LT(fresh.saved_text.size(), config::kMaxConfigFileBytes / 2);
  }
}

}  // namespace
}  // namespace vlz::test
