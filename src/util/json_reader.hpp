#pragma once
// Strict JSON reader (RFC 8259): one value with nothing but white space (space, tab, line feed,
// carriage return) around it; no comments, trailing commas, byte order mark, invalid UTF-8 or
// lone surrogate escapes. It builds an owned tree (json_value.hpp) that typed readers
// (json_typed.hpp) turn into the program's types; every error is a value whose text reads
// "<message> at line L column C".
//
//   auto doc = json::parse(text);                      // syntax and nesting depth
//   if (!doc) return fail(doc.error().text());
//   auto led = json::read_integer<std::uint8_t>(*doc);  // kinds and ranges
//
// Pure functions; thread-safe.
#include <cstddef>
#include <string_view>

#include "util/json_error.hpp"
#include "util/json_typed.hpp"
#include "util/json_value.hpp"
#include "util/result.hpp"

namespace vlz::json {

inline constexpr std::size_t kDefaultMaxDepth = 128;

// Arrays and objects may nest `max_depth` deep; one more is "recursion limit exceeded". The cap
// also bounds the recursion of the tree's destructor.
Result<Value, Error> parse(std::string_view text, std::size_t max_depth = kDefaultMaxDepth);

}  // namespace vlz::json
