// Build-time generator of the desktop window's asset table: every regular file below a directory,
// keyed by "/" + its relative path, compressed as one Brotli stream each, with the SHA-256 of the
// file, the content-security-policy digests of every JavaScript file (which apply to every page)
// and the digests of each HTML page's inline scripts. Writes the compressed copies into a snapshot
// folder and one C++ source that pulls them in with the assembler's .incbin; files and pages are
// sorted by key in plain byte order, the order the lookups rely on.
//
//   vlz_window_table --out <table.cpp> --data <snapshot dir> --function <ns::name> [--lock <file>] <dir>
//
// With --lock the directory is read under a shared flock of that file, so a front-end build that
// replaces the directory under the exclusive lock is never seen half done.
#include <brotli/encode.h>
#include <fcntl.h>
#include <openssl/sha.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "html_inline_scripts.hpp"

namespace fs = std::filesystem;

namespace {

struct Options {
  fs::path out;
  fs::path data;
  std::string function;
  std::optional<fs::path> lock;
  fs::path dir;
};

struct File {
  std::string key;  // "/" + relative path, '/'-separated
  std::string content;
  std::string compressed;
  std::array<unsigned char, SHA256_DIGEST_LENGTH> sha256{};
};

struct Page {
  std::string key;
  std::vector<std::string> digests;
};

std::optional<Options> parse_options(int argc, char** argv) {
  Options options;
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
  if (positional.size() != 1 || options.out.empty() || options.data.empty() || options.function.empty()) {
    return std::nullopt;
  }
  options.dir = positional.front();
  return options;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool safe_literal_byte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::strchr("/._-+~@ ,=:", c) != nullptr;
}

// Every other byte as a three-digit octal escape, which no following character can extend; valid
// both in C++ literals and in assembler strings.
std::string escaped(std::string_view text) {
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c != 0 && safe_literal_byte(c)) {
      out.push_back(ch);
    } else {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\%03o", c);
      out += buffer;
    }
  }
  return out;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) {
    throw fs::filesystem_error("cannot read", path, std::make_error_code(std::errc::io_error));
  }
  return content;
}

std::string brotli_compress(const std::string& content, const std::string& key) {
  std::string out(BrotliEncoderMaxCompressedSize(content.size()), '\0');
  std::size_t size = out.size();
  if (out.empty() || BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                                           content.size(), reinterpret_cast<const uint8_t*>(content.data()), &size,
                                           reinterpret_cast<uint8_t*>(out.data())) == BROTLI_FALSE) {
    throw std::runtime_error("cannot compress " + key);
  }
  out.resize(size);
  return out;
}

std::vector<File> read_files(const fs::path& dir) {
  std::vector<File> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    File file;
    file.key = "/" + entry.path().lexically_relative(dir).generic_string();
    file.content = read_file(entry.path());
    files.push_back(std::move(file));
  }
  // std::string orders by unsigned bytes, the order of the lookup.
  std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.key < b.key; });
  return files;
}

std::vector<std::string> split_qualified(const std::string& name) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t sep; (sep = name.find("::", start)) != std::string::npos; start = sep + 2) {
    parts.push_back(name.substr(start, sep - start));
  }
  parts.push_back(name.substr(start));
  return parts;
}

std::string string_view_array(const std::string& name, const std::vector<std::string>& items) {
  std::ostringstream out;
  out << "constexpr std::array<std::string_view, " << items.size() << "> " << name << "{{";
  for (const auto& item : items) out << "\n    std::string_view(\"" << escaped(item) << "\", " << item.size() << "),";
  out << "\n}};\n";
  return out.str();
}

std::string generate(const Options& options, const std::vector<File>& files, const std::vector<std::string>& common,
                     const std::vector<Page>& pages) {
  const auto parts = split_qualified(options.function);
  std::string prefix = "vlz_window";
  for (const auto& part : parts) prefix += "_" + part;

  std::ostringstream out;
  out << "// Generated by tools/window_table.cpp from " << options.dir.generic_string() << "; do not edit.\n"
      << "#include <array>\n#include <string_view>\n\n#include "
         "\"desktop/window_asset_table.hpp\"\n\n";
  if (!files.empty()) {
    out << "__asm__(\n  \".pushsection .rodata." << prefix << ",\\\"a\\\",@progbits\\n\"\n";
    for (std::size_t i = 0; i < files.size(); ++i) {
      const std::string symbol = prefix + "_" + std::to_string(i);
      const std::string data = escaped(escaped((options.data / std::to_string(i)).string()));
      out << "  \".balign 16\\n.globl " << symbol << "\\n.hidden " << symbol << "\\n"
          << symbol << ":\\n.incbin \\\"" << data << "\\\"\\n\"\n";
    }
    out << "  \".popsection\\n\");\n\nextern \"C\" {\n";
    for (std::size_t i = 0; i < files.size(); ++i) {
      out << "__attribute__((visibility(\"hidden\"))) extern const char " << prefix << "_" << i << "[];\n";
    }
    out << "}\n\n";
  }
  out << "namespace ";
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) out << (i ? "::" : "") << parts[i];
  out << " {\nnamespace {\n\n" << string_view_array("kCommonScriptDigests", common);
  for (std::size_t i = 0; i < pages.size(); ++i)
    out << string_view_array("kPage" + std::to_string(i), pages[i].digests);
  out << "constexpr std::array<::vlz::desktop::PageScriptDigests, " << pages.size() << "> kPages{{\n";
  for (std::size_t i = 0; i < pages.size(); ++i) {
    out << "    {std::string_view(\"" << escaped(pages[i].key) << "\", " << pages[i].key.size() << "), kPage" << i
        << "},\n";
  }
  out << "}};\n\nconstexpr std::array<::vlz::desktop::WindowAsset, " << files.size() << "> kFiles{{\n";
  for (std::size_t i = 0; i < files.size(); ++i) {
    const File& file = files[i];
    out << "    {std::string_view(\"" << escaped(file.key) << "\", " << file.key.size() << "), std::string_view("
        << prefix << "_" << i << ", " << file.compressed.size() << "), " << file.content.size() << ", {{";
    for (std::size_t b = 0; b < file.sha256.size(); ++b) out << (b ? "," : "") << static_cast<unsigned>(file.sha256[b]);
    out << "}}},\n";
  }
  out << "}};\n\n}  // namespace\n\n::vlz::desktop::WindowAssetTable " << parts.back()
      << "() { return {kFiles, kCommonScriptDigests, kPages}; }\n\n}\n";
  return out.str();
}

// Holds a shared flock for its lifetime.
class SharedLock {
 public:
  explicit SharedLock(const fs::path& file) : fd_(::open(file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644)) {
    if (fd_ < 0 || ::flock(fd_, LOCK_SH) != 0) {
      throw fs::filesystem_error("cannot lock", file, std::error_code(errno, std::generic_category()));
    }
  }
  ~SharedLock() { ::close(fd_); }
  SharedLock(const SharedLock&) = delete;
  SharedLock& operator=(const SharedLock&) = delete;

 private:
  int fd_;
};

void write_text(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) throw fs::filesystem_error("cannot write", path, std::make_error_code(std::errc::io_error));
}

void run(const Options& options) {
  std::optional<SharedLock> lock;
  if (options.lock) lock.emplace(*options.lock);
  if (!fs::is_directory(options.dir)) {
    throw fs::filesystem_error("not a directory", options.dir, std::make_error_code(std::errc::not_a_directory));
  }
  auto files = read_files(options.dir);
  lock.reset();

  std::vector<std::string> common;
  std::vector<Page> pages;
  fs::remove_all(options.data);
  fs::create_directories(options.data);
  for (std::size_t i = 0; i < files.size(); ++i) {
    File& file = files[i];
    SHA256(reinterpret_cast<const unsigned char*>(file.content.data()), file.content.size(), file.sha256.data());
    if (ends_with(file.key, ".js")) common.push_back(vlz::tools::csp_sha256_source(file.content));
    if (ends_with(file.key, ".html")) {
      Page page{file.key, {}};
      for (const auto& script : vlz::tools::inline_scripts(file.content)) {
        page.digests.push_back(vlz::tools::csp_sha256_source(script));
      }
      pages.push_back(std::move(page));
    }
    file.compressed = brotli_compress(file.content, file.key);
    write_text(options.data / std::to_string(i), file.compressed);
  }
  write_text(options.out, generate(options, files, common, pages));
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parse_options(argc, argv);
  if (!options) {
    std::cerr << "usage: vlz_window_table --out <table.cpp> --data <snapshot "
                 "dir> --function <ns::name> "
                 "[--lock <file>] <dir>\n";
    return 2;
  }
  try {
    run(*options);
  } catch (const std::exception& e) {
    std::cerr << "vlz_window_table: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
