#pragma once
// Structured log events: a level, a target (a module path under `vl_zaderivezu`), a fixed
// message and named fields in order. Events pass one process-wide filter and go to the console
// as text and to the daily log file as JSON lines.
//
//   VLZ_INFO("vl_zaderivezu::state", "Switching network interface",
//            {"previous", log::debug(previous)}, {"new", name}, {"ip", ip});
//
// Thread-safe: any thread may emit at any time. Formatting runs on the emitting thread; the file
// write happens on the log writer thread. Before init_logging (or a ScopedCapture) nothing is
// recorded.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "log/rate_limiter.hpp"
#include "util/result.hpp"

namespace vlz::log {

enum class Level : std::uint8_t { Trace = 0, Debug = 1, Info = 2, Warn = 3, Error = 4 };

// Target roots. The program's own modules live under kProgramTarget; the web server reports under
// kHttpServerTarget and the DNS-SD adapter forwards avahi's own messages under kDnsSdTarget.
inline constexpr std::string_view kProgramTarget = "vl_zaderivezu";
inline constexpr std::string_view kHttpServerTarget = "beast";
inline constexpr std::string_view kDnsSdTarget = "avahi";

std::string_view level_name(Level level);  // "TRACE" ... "ERROR"

// One field value. Text is borrowed: it must outlive the emit call, which it does when the
// value is built inside the logging macro's arguments.
class Value {
 public:
  enum class Kind : std::uint8_t { Text, Signed, Unsigned, Float, Bool };

  Value(std::string_view text) : kind_(Kind::Text), text_(text) {}  // NOLINT: implicit by design
  Value(const std::string& text) : kind_(Kind::Text), text_(text) {}  // NOLINT
  Value(const char* text) : kind_(Kind::Text), text_(text) {}         // NOLINT
  Value(bool v) : kind_(Kind::Bool), b_(v) {}                         // NOLINT
  template <class I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && std::is_signed_v<I>)
  Value(I v) : kind_(Kind::Signed), i_(v) {}  // NOLINT
  template <class I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && std::is_unsigned_v<I>)
  Value(I v) : kind_(Kind::Unsigned), u_(v) {}  // NOLINT
  Value(double v) : kind_(Kind::Float), f_(v) {}  // NOLINT
  Value(float v) : kind_(Kind::Float), f_(v) {}   // NOLINT

  Kind kind() const { return kind_; }
  std::string_view text() const { return text_; }
  std::int64_t as_signed() const { return i_; }
  std::uint64_t as_unsigned() const { return u_; }
  double as_float() const { return f_; }
  bool as_bool() const { return b_; }

 private:
  Kind kind_;
  std::string_view text_;
  union {
    std::int64_t i_;
    std::uint64_t u_;
    double f_;
    bool b_;
  };
};

struct Field {
  std::string_view name;
  Value value;
};

// Debug forms of field values: a text in double quotes with `"`, `\` and control characters
// escaped (\n, \r, \t, \u{1b}); an optional as Some(...) or None; a list as [a, b].
std::string debug(std::string_view text);
inline std::string debug(const std::string& text) { return debug(std::string_view(text)); }
inline std::string debug(const char* text) { return debug(std::string_view(text)); }
std::string debug(const std::optional<std::string>& text);
std::string debug(const std::vector<std::string>& list);
std::string debug(const std::filesystem::path& path);
// An optional number: Some(42) or None.
template <class I>
  requires std::is_integral_v<I>
std::string debug(const std::optional<I>& value) {
  return value ? "Some(" + std::to_string(*value) + ")" : std::string("None");
}

namespace detail {
// The most verbose level that any directive of the installed filter can let through, as a
// verbosity: 0 lets nothing pass, 1 is ERROR ... 5 is TRACE.
extern std::atomic<std::uint8_t> most_verbose;
constexpr std::uint8_t verbosity(Level level) { return static_cast<std::uint8_t>(5 - static_cast<int>(level)); }
bool enabled_by_filter(Level level, std::string_view target);
}  // namespace detail

// True when an event of this level and target would pass the filter. The macros call it before
// they build any field; an event above the most verbose level of the filter costs one relaxed load.
inline bool enabled(Level level, std::string_view target) {
  return detail::verbosity(level) <= detail::most_verbose.load(std::memory_order_relaxed) &&
         detail::enabled_by_filter(level, target);
}

// Filters and records one event. The macros pass the statement's file and line; a caller without
// a source location (a bridge from another library's log callback) passes "" and 0, and the JSON
// line then has no "filename" or "line_number". Field names must be valid UTF-8 (they are literals);
// every text value, the message and the target may hold any bytes. A message or text value longer
// than 1 KiB is written cut, with its whole length in bytes in a field "<name>_len" after it
// ("message_len" first for the message). `suppressed`, when not 0, is written last as the field
// "suppressed": the lines of this kind that a rate limit held back before this one.
void emit(Level level, std::string_view target, std::string_view message, std::string_view file,
          std::uint32_t line, std::initializer_list<Field> fields, std::uint64_t suppressed = 0);

// Sets up the filter (from VL_ZADERIVEZU_LOG), the console output and the daily log file under
// <data dir>/vl-zaderivezu/logs, and starts the log writer thread. Once per process.
class LogGuard;
struct LoggingStarted {
  std::filesystem::path log_dir;
  std::unique_ptr<LogGuard> guard;
};
// On failure the error is the whole message for standard error, e.g.
// "failed to initialise log file appender: failed to create initial log file: ...".
Result<LoggingStarted> init_logging();

// Releasing the guard asks the writer thread to write what is queued (at most 100 ms to queue the
// request, 1 s to wait for it). Only the start-up failure path releases it.
class LogGuard {
 public:
  virtual ~LogGuard() = default;
};

// Tests: records every event that passes `filter` (directive syntax of VL_ZADERIVEZU_LOG) while
// it lives, instead of the console and file outputs; every rate limit starts afresh with it. One at
// a time per process: a second one, or an invalid filter, throws. Thread-safe: events may arrive
// from any thread.
struct CapturedEvent {
  Level level;
  std::string target;
  std::string message;
  std::vector<std::pair<std::string, std::string>> fields;  // values in their display text

  // The display text of a field, or nullopt when the event has no such field.
  std::optional<std::string> field(std::string_view name) const;
};

class ScopedCapture {
 public:
  explicit ScopedCapture(std::string_view filter = "trace");
  ~ScopedCapture();
  ScopedCapture(const ScopedCapture&) = delete;
  ScopedCapture& operator=(const ScopedCapture&) = delete;

  std::vector<CapturedEvent> events() const;
  // Events with this message, in order.
  std::vector<CapturedEvent> with_message(std::string_view message) const;
  void clear();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace vlz::log

#define VLZ_LOG(level, target, message, ...)                                                     \
  do {                                                                                           \
    if (::vlz::log::enabled((level), (target))) {                                                \
      ::vlz::log::emit((level), (target), (message), __FILE__, __LINE__, {__VA_ARGS__});         \
    }                                                                                            \
  } while (false)

#define VLZ_TRACE(target, message, ...) \
  VLZ_LOG(::vlz::log::Level::Trace, target, message __VA_OPT__(, ) __VA_ARGS__)
#define VLZ_DEBUG(target, message, ...) \
  VLZ_LOG(::vlz::log::Level::Debug, target, message __VA_OPT__(, ) __VA_ARGS__)
#define VLZ_INFO(target, message, ...) \
  VLZ_LOG(::vlz::log::Level::Info, target, message __VA_OPT__(, ) __VA_ARGS__)
#define VLZ_WARN(target, message, ...) \
  VLZ_LOG(::vlz::log::Level::Warn, target, message __VA_OPT__(, ) __VA_ARGS__)
#define VLZ_ERROR(target, message, ...) \
  VLZ_LOG(::vlz::log::Level::Error, target, message __VA_OPT__(, ) __VA_ARGS__)

// For a line that one source on the network can repeat as fast as it sends: as VLZ_LOG, but held
// back by this statement's own RateLimiter for `source` (the sender's address; one text for all
// when the statement cannot know it), and the next line written carries the count held back.
#define VLZ_LOG_PER_SOURCE(level, source, target, message, ...)                                      \
  do {                                                                                               \
    if (::vlz::log::enabled((level), (target))) {                                                    \
      /* never destroyed: threads may still emit while the process exits */                          \
      static auto& vlz_rate_limiter = *new ::vlz::log::RateLimiter;                                  \
      if (const auto vlz_held_back = vlz_rate_limiter.admit(source)) {                               \
        ::vlz::log::emit((level), (target), (message), __FILE__, __LINE__, {__VA_ARGS__},            \
                         *vlz_held_back);                                                            \
      }                                                                                              \
    }                                                                                                \
  } while (false)

#define VLZ_TRACE_PER_SOURCE(source, target, message, ...) \
  VLZ_LOG_PER_SOURCE(::vlz::log::Level::Trace, source, target, message __VA_OPT__(, ) __VA_ARGS__)
#define VLZ_DEBUG_PER_SOURCE(source, target, message, ...) \
  VLZ_LOG_PER_SOURCE(::vlz::log::Level::Debug, source, target, message __VA_OPT__(, ) __VA_ARGS__)
#define VLZ_INFO_PER_SOURCE(source, target, message, ...) \
  VLZ_LOG_PER_SOURCE(::vlz::log::Level::Info, source, target, message __VA_OPT__(, ) __VA_ARGS__)
#define VLZ_WARN_PER_SOURCE(source, target, message, ...) \
  VLZ_LOG_PER_SOURCE(::vlz::log::Level::Warn, source, target, message __VA_OPT__(, ) __VA_ARGS__)
