#pragma once
// What the build-time table generators share: their command line, a shared lock on the front-end
// build, C++/assembler-safe string escaping, and the .incbin section that pulls a snapshot of the
// files into the program. Used by single-threaded tools only.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vlz::tools {

// <tool> --out <table.cpp> --data <snapshot dir> --function <ns::name> [--lock <file>] <dir>
struct GeneratorOptions {
  std::filesystem::path out;
  std::filesystem::path data;
  std::string function;
  std::optional<std::filesystem::path> lock;
  std::filesystem::path dir;
};

std::optional<GeneratorOptions> parse_generator_options(int argc, char** argv);

// Holds a shared flock of a file for its lifetime, so a front-end build that replaces the
// directory under the exclusive lock is never seen half done.
class SharedLock {
 public:
  explicit SharedLock(const std::filesystem::path& file);
  ~SharedLock();
  SharedLock(const SharedLock&) = delete;
  SharedLock& operator=(const SharedLock&) = delete;

 private:
  int fd_;
};

// Every byte that is not plainly safe as a three-digit octal escape, which no following character
// can extend; valid both in C++ literals and in assembler strings.
std::string escaped(std::string_view text);

// "a::b::name" → {"a", "b", "name"}.
std::vector<std::string> split_qualified(const std::string& name);

// `prefix`_0 ... `prefix`_<count-1>: hidden symbols for the snapshot files <data>/0 ...; writes
// the assembler section and the C++ declarations.
std::string incbin_section(const std::string& prefix, const std::filesystem::path& data, std::size_t count);

// "namespace a::b {" for the qualified function's namespace.
std::string open_namespace(const std::vector<std::string>& parts);

void write_text(const std::filesystem::path& path, std::string_view text);

// Runs a generator's body, printing the usage or the error; returns the process's exit status.
int run_generator(int argc, char** argv, std::string_view tool, void (*body)(const GeneratorOptions&));

}  // namespace vlz::tools
