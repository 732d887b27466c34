#pragma once
// Errors of the JSON reader: a message in the familiar serde wording ("invalid type: string \"1\",
// expected u8", "missing field `action`") and the place where the reader stood, written by text()
// as "<message> at line L column C". The builders below give every consumer the same words.
// Plain values; thread-compatible.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "util/json_value.hpp"
#include "util/result.hpp"

namespace vlz::json {

class Error {
 public:
  Error() = default;
  Error(std::string message, Position position) : message_(std::move(message)), position_(position) {}

  const std::string& message() const { return message_; }
  Position position() const { return position_; }
  std::string text() const;

 private:
  std::string message_;
  Position position_;
};

using Status = Result<void, Error>;

// How a value is named in the messages: null, boolean `true`, integer `-1`, floating point `1.5`,
// string "a", sequence, map.
std::string describe(const Value& v);

// "invalid type: <v described>, expected <expected>", at v.
Error invalid_type(const Value& v, std::string_view expected);
// "invalid value: <v described>, expected <expected>", at v.
Error invalid_value(const Value& v, std::string_view expected);
// "invalid length <length>, expected <expected>".
Error invalid_length(std::size_t length, Position at, std::string_view expected);
// "missing field `<field>`".
Error missing_field(std::string_view field, Position at);
// "duplicate field `<field>`".
Error duplicate_field(std::string_view field, Position at);
// "unknown variant `<variant>`, expected one of `a`, `b`, ...".
Error unknown_variant(std::string_view variant, std::span<const std::string_view> variants, Position at);

}  // namespace vlz::json
