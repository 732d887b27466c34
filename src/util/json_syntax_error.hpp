#pragma once
// Words for the reader's syntax errors, in the same style as its other errors ("expected value",
// "EOF while parsing an object", "trailing characters"), from the exception that nlohmann's
// parser hands to its SAX handler. Internal to the JSON reader. Pure function; thread-safe.
#include <string>
#include <string_view>

namespace vlz::json::detail {

struct SyntaxErrorContext {
  bool value_complete = false;  // the whole value had been read: anything more is trailing
  bool in_array = false;        // the innermost open container is an array
  bool in_empty_array = false;  // ... and it has no element yet
  bool stopped_at_nul = false;  // the last byte read is a NUL, which nlohmann takes for the end
};

struct SyntaxError {
  std::string message;
  bool bad_byte_read = false;  // the lexer stopped on (or just after) a byte it could not take
};

// `what` is the exception's what() text; `id` its id (101 syntax error, 406 number overflow).
SyntaxError syntax_error(std::string_view what, int id, SyntaxErrorContext context);

}  // namespace vlz::json::detail
