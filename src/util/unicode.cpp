#include "util/unicode.hpp"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>

namespace vlz::unicode {
namespace {

// ICU indexes with int32_t.
std::int32_t checked_length(std::string_view s) {
  if (s.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw std::length_error("text too long for Unicode processing");
  }
  return static_cast<std::int32_t>(s.size());
}

const std::uint8_t* bytes(std::string_view s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

}  // namespace

std::string to_upper(std::string_view s) {
  std::string out;
  icu::StringByteSink<std::string> sink(&out, checked_length(s));
  UErrorCode status = U_ZERO_ERROR;
  // "" is the root locale; nullptr would be the default locale (Turkish "i" → "İ", for one).
  icu::CaseMap::utf8ToUpper("", 0, icu::StringPiece(s.data(), checked_length(s)), sink, nullptr, status);
  // With a growing sink and a length that fits, running out of memory is the only failure.
  if (U_FAILURE(status)) throw std::bad_alloc();
  return out;
}

std::string_view trim_white_space(std::string_view s) {
  const std::uint8_t* b = bytes(s);
  const std::int32_t length = checked_length(s);
  std::int32_t start = 0;
  while (start < length) {
    std::int32_t next = start;
    UChar32 c = 0;
    U8_NEXT(b, next, length, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    start = next;
  }
  std::int32_t end = length;
  while (end > start) {
    std::int32_t previous = end;
    UChar32 c = 0;
    U8_PREV(b, start, previous, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = previous;
  }
  return s.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

bool is_valid_utf8(std::string_view s) {
  const std::uint8_t* b = bytes(s);
  const std::int32_t length = checked_length(s);
  std::int32_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(b, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

std::string to_valid_utf8(std::string_view s) {
  const std::uint8_t* b = bytes(s);
  const std::int32_t length = checked_length(s);
  std::string out;
  out.reserve(s.size());
  std::int32_t run = 0;  // start of the valid bytes not yet copied
  std::int32_t i = 0;
  while (i < length) {
    const std::int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(b, i, length, c);
    if (c >= 0) continue;
    out.append(s.data() + run, s.data() + start);
    out.append("\xEF\xBF\xBD");
    run = i;
  }
  out.append(s.data() + run, s.data() + length);
  return out;
}

std::size_t code_point_count(std::string_view s) {
  const std::uint8_t* b = bytes(s);
  const std::int32_t length = checked_length(s);
  std::size_t count = 0;
  std::int32_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(b, i, length, c);
    ++count;
  }
  return count;
}

std::string_view utf8_prefix(std::string_view s, std::size_t max_bytes) {
  if (s.size() <= max_bytes) return s;
  std::int32_t end = checked_length(s.substr(0, max_bytes));
  // Moves back to the lead byte only when `end` is inside a well-formed character.
  U8_SET_CP_START(bytes(s), 0, end);
  return s.substr(0, static_cast<std::size_t>(end));
}

}  // namespace vlz::unicode
