#pragma once
// The text of field values, shared by the console line, the JSON line and captured events.
// Pure functions.
#include <string>

#include "log/log.hpp"
#include "util/json_writer.hpp"

namespace vlz::log {

// Shortest text that reads back as the same double, with a fraction when it has no exponent
// (1.0, -0.5, 1e+16); NaN, inf and -inf for the non-finite values.
void append_float(std::string& out, double v);

// The display text: text as it is, numbers in decimal, true or false.
void append_display(std::string& out, const Value& value);

// A JSON value: text as a string (invalid UTF-8 replaced), numbers as numbers, flags as true or
// false. A non-finite float has no JSON number, so it is written as the string "NaN", "inf" or "-inf".
void write_json_value(json::Writer& writer, const Value& value);

}  // namespace vlz::log
