#pragma once
// A config.json that start-up would not take in holds settings the program never saw (a file from
// a newer version, one broken by another editor, names past the size bound): before a save
// replaces it, it is moved aside in its folder as "config.json.rejected-<UTC time>", and of those
// files the newest kKeptRejected stay. Any thread; the caller serialises it with its saves.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "util/json_writer.hpp"
#include "util/result.hpp"

namespace vlz::config {

inline constexpr std::size_t kKeptRejected = 3;

struct KeptAside {
  std::filesystem::path kept_as;
  std::string why;  // the reason start-up gives for refusing it
};

// Nothing when the file at `path` is missing, loads, or is a folder (which a save cannot replace);
// where it went when it was moved aside; the system's error when it could not be moved.
Result<std::optional<KeptAside>, std::error_code> keep_rejected_config(const std::filesystem::path& path,
                                                                      json::SysTime now);

}  // namespace vlz::config
