#include <system_error>

#include "config/config_file.hpp"
#include "log/log.hpp"
#include "util/atomic_file.hpp"
#include "util/json_writer.hpp"

namespace vlz::config {
namespace {

constexpr std::string_view kTarget = "vl_zaderivezu::config";

void append_string(std::string& out, std::string_view s) {
  out.push_back('"');
  json::append_escaped(out, s);
  out.push_back('"');
}

}  // namespace

std::string config_text(const AppConfig& config) { return config_text(config.active_interface, config.channel_names); }

std::string config_text(const std::optional<std::string>& active_interface, const ChannelNames& channel_names) {
  std::string out = "{\n  \"active_interface\": ";
  if (active_interface) {
    append_string(out, *active_interface);
  } else {
    out += "null";
  }
  out += ",\n  \"channel_names\": ";
  if (channel_names.empty()) {
    out += "{}";
  } else {
    out += "{";
    bool first_device = true;
    for (const auto& [device, channels] : channel_names) {
      out += first_device ? "\n    " : ",\n    ";
      first_device = false;
      append_string(out, device);
      out += ": ";
      if (channels.empty()) {
        out += "{}";
        continue;
      }
      out += "{";
      bool first_channel = true;
      for (const auto& [channel, name] : channels) {
        out += first_channel ? "\n      " : ",\n      ";
        first_channel = false;
        append_string(out, std::to_string(channel));
        out += ": ";
        append_string(out, name);
      }
      out += "\n    }";
    }
    out += "\n  }";
  }
  out += "\n}";
  return out;
}

void save_config(const AppConfig& config) { save_config_text(config_text(config)); }

void save_config_text(std::string_view text) {
  const auto path = config_path();
  const auto dir = path.parent_path();
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) {
    VLZ_WARN(kTarget, "Could not create config dir", {"dir", log::debug(dir)}, {"error", error.message()});
    return;
  }
  error = util::replace_file_atomically(path, text);
  if (error) {
    VLZ_WARN(kTarget, "Config write failed", {"path", log::debug(path)}, {"error", error.message()});
    return;
  }
  VLZ_DEBUG(kTarget, "Config saved", {"path", log::debug(path)});
}

void remove_abandoned_saves() { util::remove_abandoned_replacements(config_path()); }

}  // namespace vlz::config
