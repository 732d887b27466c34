#pragma once
// config.json read and checked as start-up takes it in. The saves use the same verdict to know
// whether the file they are about to replace is one that start-up would have refused. Any thread.
#include <cstdint>
#include <filesystem>
#include <string>

#include "config/app_config.hpp"
#include "util/result.hpp"

namespace vlz::config {

struct ReadFailure {
  enum class Kind : std::uint8_t {
    Missing,     // no file of that name
    Unreadable,  // the system refused it, it is not UTF-8, or it is too large as read or once saved
    Malformed,   // not a configuration
  };
  Kind kind;
  std::string error;
};

// The configuration in the file at `path`, or why start-up cannot take it in.
Result<AppConfig, ReadFailure> read_config(const std::filesystem::path& path);

}  // namespace vlz::config
