/*
 * Reads config.json at start-up and decides whether to take it in. read_file reads at most one
 * byte past the size bound. read_config then refuses, in this order: a missing or unreadable file,
 * one over the bound, invalid UTF-8, text that parse_config rejects, and names that would grow
 * past the bound once saved pretty-printed. load_config turns every refusal into a log line and
 * the default configuration.
 */
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "config/config_file.hpp"
#include "config/config_read.hpp"
#include "log/log.hpp"
#include "util/data_dir.hpp"
#include "util/json_reader.hpp"
#include "util/json_typed.hpp"
#include "util/unicode.hpp"

namespace vlz::config {
namespace {

constexpr std::string_view kTarget = "vl_zaderivezu::config";

constexpr json::Field kFields[] = {{"active_interface", false}, {"channel_names", false}};
constexpr json::StructShape kShape{"struct AppConfig", kFields};

// Device name → channel index → name; inside the map a repeated key lets the later entry win.
json::Status read_channel_names(const json::Value& v, ChannelNames& out) {
  if (!v.is_object()) return fail(json::invalid_type(v, "a map"));
  for (const auto& device : v.members()) {
    if (!device.value.is_object()) return fail(json::invalid_type(device.value, "a map"));
    // operator[] creates the device's entry, and clear() makes a device key repeated in the file
    // keep only the channels of its later occurrence.
    auto& channels = out[device.key];
    channels.clear();
    for (const auto& channel : device.value.members()) {
      // The member's key, which JSON always writes as a string, is read as an unsigned 64-bit
      // channel index. A failure here stops the whole read.
      auto index = json::read_integer_key<std::uint64_t>(channel);
      if (!index) return fail(index.error());
      std::string name;
      if (auto r = json::read_to(channel.value, name); !r) return r;
      channels[*index] = std::move(name);
    }
  }
  return {};
}

// The file's first `limit` + 1 bytes at most (so that more than `limit` shows), or the system's
// error (a directory in its place reads as EISDIR).
Result<std::string, std::error_code> read_file(const std::filesystem::path& path, std::size_t limit) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(std::error_code(errno, std::generic_category()));
  std::string text;
  char buffer[4096];
  // Loops until one byte past `limit` is held or the file ends. Each read asks for no more than
  // the bytes still missing, so with a 4 MiB limit the text never exceeds 4 MiB + 1 bytes.
  while (text.size() <= limit) {
    const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, limit + 1 - text.size()));
    // An interrupted read is retried rather than reported.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      return fail(std::error_code(err, std::generic_category()));
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

}  // namespace

std::filesystem::path config_path() { return util::data_dir() / "vl-zaderivezu" / "config.json"; }

Result<AppConfig, json::Error> parse_config(std::string_view text) {
  auto doc = json::parse(text);
  if (!doc) return fail(doc.error());
  AppConfig config;
  // read_struct hands over each key present by its index in kFields: 0 is active_interface, and
  // anything else is channel_names.
  auto status = json::read_struct(*doc, kShape, [&](std::size_t field, const json::Value& v) -> json::Status {
    if (field == 0) return json::read_to(v, config.active_interface);
    return read_channel_names(v, config.channel_names);
  });
  if (!status) return fail(status.error());
  return config;
}

Result<AppConfig, ReadFailure> read_config(const std::filesystem::path& path) {
  using Kind = ReadFailure::Kind;
  auto read = read_file(path, kMaxConfigFileBytes);
  if (!read) {
    // Only a file that does not exist counts as Missing, which load_config logs at debug level.
    // Every other system error is Unreadable.
    const Kind kind = read.error() == std::errc::no_such_file_or_directory ? Kind::Missing : Kind::Unreadable;
    return fail(ReadFailure{kind, read.error().message()});
  }
  const std::string& text = *read;
  // The read stops one byte past the bound, so a larger size here means the file is over it.
  if (text.size() > kMaxConfigFileBytes) {
    return fail(ReadFailure{Kind::Unreadable, "file is larger than the " + std::to_string(kMaxConfigFileBytes) +
                                                  " bytes a configuration may have"});
  }
  if (!unicode::is_valid_utf8(text)) return fail(ReadFailure{Kind::Unreadable, "stream did not contain valid UTF-8"});
  auto config = parse_config(text);
  if (!config) return fail(ReadFailure{Kind::Malformed, config.error().text()});
  // A compact file within the bound can hold names that a save, pretty-printed, would write past
  // it; taken in, they would make every later start refuse the file.
  if (const auto saved = largest_saved_size(config->channel_names); saved > kMaxConfigFileBytes) {
    return fail(ReadFailure{Kind::Unreadable, "the channel names would make the file " + std::to_string(saved) +
                                                  " bytes once saved, more than the " +
                                                  std::to_string(kMaxConfigFileBytes) + " bytes a configuration may have"});
  }
  return std::move(*config);
}

AppConfig load_config() {
  const auto path = config_path();
  auto config = read_config(path);
  if (!config) {
    const ReadFailure& failure = config.error();
    switch (failure.kind) {
      case ReadFailure::Kind::Missing:
        VLZ_DEBUG(kTarget, "No config yet, using defaults", {"path", log::debug(path)});
        break;
      case ReadFailure::Kind::Unreadable:
        VLZ_WARN(kTarget, "Config read failed, using defaults", {"path", log::debug(path)}, {"error", failure.error});
        break;
      case ReadFailure::Kind::Malformed:
        VLZ_WARN(kTarget, "Config parse failed, using defaults", {"path", log::debug(path)}, {"error", failure.error});
        break;
    }
    // Every failure falls back to an empty AppConfig: no interface and no channel names.
    return {};
  }
  VLZ_INFO(kTarget, "Loaded config", {"path", log::debug(path)}, {"iface", log::debug(config->active_interface)});
  return std::move(*config);
}

}  // namespace vlz::config
