/*
 * Shared helpers for the build-time generators, in the order a run uses them. run_generator parses
 * the command line into GeneratorOptions and hands the result to the tool's body. The body can
 * hold a SharedLock while it reads its input, then write the output with the section, name and
 * escaping helpers. escaped feeds both incbin_section and the generated literals. Each function
 * keeps no state between calls.
 */
#include "generator_support.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <system_error>

namespace vlz::tools {
namespace fs = std::filesystem;

// A flag takes the next word as its value only when one remains, so a trailing flag and any
// unknown word become positional; a repeated flag keeps its last value.
std::optional<GeneratorOptions> parse_generator_options(int argc, char** argv) {
  GeneratorOptions options;
  std::vector<std::string_view> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--out" && has_value) {
      options.out = argv[++i];
    } else if (arg == "--data" && has_value) {
      options.data = argv[++i];
    } else if (arg == "--function" && has_value) {
      options.function = argv[++i];
    } else if (arg == "--lock" && has_value) {
      options.lock = argv[++i];
    } else {
      positional.push_back(arg);
    }
  }
  // Exactly one positional directory and non-empty --out, --data and --function are required;
  // --lock stays optional.
  if (positional.size() != 1 || options.out.empty() || options.data.empty() || options.function.empty()) {
    return std::nullopt;
  }
  options.dir = positional.front();
  return options;
}

// O_CREAT lets the first run lock a file that does not exist yet, and LOCK_SH waits while an
// exclusive holder keeps it; because a failed open throws from the constructor, the destructor
// never runs for it.
SharedLock::SharedLock(const fs::path& file) : fd_(::open(file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644)) {
  if (fd_ < 0 || ::flock(fd_, LOCK_SH) != 0) {
    throw fs::filesystem_error("cannot lock", file, std::error_code(errno, std::generic_category()));
  }
}

// Closing the descriptor also releases the flock.
SharedLock::~SharedLock() { ::close(fd_); }

namespace {

bool safe_literal_byte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::strchr("/._-+~@ ,=:", c) != nullptr;
}

}  // namespace

std::string escaped(std::string_view text) {
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // c == 0 is tested first because strchr would find the string's own terminator for a NUL byte.
    if (c != 0 && safe_literal_byte(c)) {
      out.push_back(ch);
    } else {
      char buffer[8];
      // Eight bytes hold a backslash, three octal digits and the NUL; 255 gives "\377" and '"'
      // gives "\042".
      std::snprintf(buffer, sizeof buffer, "\\%03o", c);
      out += buffer;
    }
  }
  return out;
}

// A name without "::" yields one part, and "::f" yields {"", "f"}.
std::vector<std::string> split_qualified(const std::string& name) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t sep; (sep = name.find("::", start)) != std::string::npos; start = sep + 2) {
    parts.push_back(name.substr(start, sep - start));
  }
  parts.push_back(name.substr(start));
  return parts;
}

std::string incbin_section(const std::string& prefix, const fs::path& data, std::size_t count) {
  // No files means no section and no declarations at all.
  if (count == 0) return {};
  std::ostringstream out;
  out << "__asm__(\n  \".pushsection .rodata." << prefix << ",\\\"a\\\",@progbits\\n\"\n";
  for (std::size_t i = 0; i < count; ++i) {
    const std::string symbol = prefix + "_" + std::to_string(i);
    // Escaped twice: once for the assembler string, once for the C++ literal around it.
    const std::string file = escaped(escaped((data / std::to_string(i)).string()));
    out << "  \".balign 16\\n.globl " << symbol << "\\n.hidden " << symbol << "\\n"
        << symbol << ":\\n.incbin \\\"" << file << "\\\"\\n\"\n";
  }
  out << "  \".popsection\\n\");\n\nextern \"C\" {\n";
  for (std::size_t i = 0; i < count; ++i) {
    out << "__attribute__((visibility(\"hidden\"))) extern const char " << prefix << "_" << i << "[];\n";
  }
  out << "}\n\n";
  return out.str();
}

std::string open_namespace(const std::vector<std::string>& parts) {
  std::string out = "namespace ";
  // Every part but the last, the function's own name, is joined, so {"a", "b", "f"} gives
  // "namespace a::b {".
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    if (i > 0) out += "::";
    out += parts[i];
  }
  return out + " {\n";
}

void write_text(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  // The stream is tested after close so that a failed final flush is caught too.
  if (!out) throw fs::filesystem_error("cannot write", path, std::make_error_code(std::errc::io_error));
}

// Exit status 2 is for a usage error, 1 for any std::exception thrown by the body, and 0
// otherwise.
int run_generator(int argc, char** argv, std::string_view tool, void (*body)(const GeneratorOptions&)) {
  const auto options = parse_generator_options(argc, argv);
  if (!options) {
    std::cerr << "usage: " << tool
              << " --out <table.cpp> --data <snapshot dir> --function <ns::name> [--lock <file>] <dir>\n";
    return 2;
  }
  try {
    body(*options);
  } catch (const std::exception& e) {
    std::cerr << tool << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace vlz::tools
