#pragma once
// The user's data directory by the XDG base-directory rules. Thread-safe (reads only).
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace vlz::util {

// The value of an environment variable, or nullopt when it is not set.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
// The current user's home directory from the password database, or nullopt.
using PasswdHomeLookup = std::function<std::optional<std::string>()>;

std::optional<std::string> process_env(const char* name);
std::optional<std::string> passwd_home();

// XDG_DATA_HOME when it is set, not empty and absolute; otherwise <home>/.local/share, the home
// being HOME when set and not empty, else the password database's home when not empty; with no
// home at all, ".".
std::filesystem::path data_dir(const EnvLookup& env = process_env,
                               const PasswdHomeLookup& home_from_passwd = passwd_home);

}  // namespace vlz::util
