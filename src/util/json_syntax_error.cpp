#include "util/json_syntax_error.hpp"

namespace vlz::json::detail {
namespace {

constexpr int kNumberOverflow = 406;

// The parser's what() reads "... syntax error while parsing <context> - <detail>", where the
// detail is either "unexpected <token>[; expected ...]" or "<lexer message>; last read: '...'".
struct Parts {
  std::string_view context;
  std::string_view unexpected;  // the token's name, when the parser met an unexpected token
  std::string_view lexer;       // the lexer's own message, otherwise
};

Parts split(std::string_view what) {
  Parts parts;
  constexpr std::string_view kWhile = "while parsing ";
  constexpr std::string_view kDash = " - ";
  if (const auto at = what.find(kWhile); at != std::string_view::npos) {
    what.remove_prefix(at + kWhile.size());
    parts.context = what.substr(0, what.find(kDash));
  }
  if (const auto at = what.find(kDash); at != std::string_view::npos) what.remove_prefix(at + kDash.size());
  constexpr std::string_view kUnexpected = "unexpected ";
  if (what.starts_with(kUnexpected)) {
    what.remove_prefix(kUnexpected.size());
    parts.unexpected = what.substr(0, what.find(';'));
  } else {
    parts.lexer = what.substr(0, what.find("; last read: "));
  }
  return parts;
}

std::string eof_message(std::string_view context, bool in_empty_array) {
  if (context == "array" || in_empty_array) return "EOF while parsing a list";
  if (context == "value") return "EOF while parsing a value";
  return "EOF while parsing an object";
}

// What the parser wanted where it met something else.
std::string expected_message(std::string_view context, std::string_view token, bool in_array) {
  if (context == "object key") return token == "'}'" ? "trailing comma" : "key must be a string";
  if (context == "object separator") return "expected `:`";
  if (context == "array") return "expected `,` or `]`";
  if (context == "object") return "expected `,` or `}`";
  // A value was due; an empty array is no error, so "]" here follows a comma.
  if (in_array && token == "']'") return "trailing comma";
  return "expected value";
}

}  // namespace

SyntaxError syntax_error(std::string_view what, int id, SyntaxErrorContext context) {
  if (context.value_complete) return {"trailing characters", true};
  if (id == kNumberOverflow) return {"number out of range", false};
  const Parts parts = split(what);
  if (parts.unexpected == "end of input" && !context.stopped_at_nul) {
    return {eof_message(parts.context, context.in_empty_array), false};
  }
  if (!parts.unexpected.empty() && !context.stopped_at_nul) {
    return {expected_message(parts.context, parts.unexpected, context.in_array), false};
  }

  const std::string_view lexer = parts.lexer;
  if (lexer == "invalid string: missing closing quote") return {"EOF while parsing a string", false};
  if (lexer.starts_with("invalid string: control character")) {
    return {"control character (\\u0000-\\u001F) found while parsing a string", true};
  }
  if (lexer == "invalid string: ill-formed UTF-8 byte") return {"invalid unicode code point", true};
  if (lexer.starts_with("invalid string: surrogate U+D800"))
    return {"lone leading surrogate in hex escape", true};
  if (lexer.starts_with("invalid string: surrogate U+DC00"))
    return {"lone trailing surrogate in hex escape", true};
  if (lexer.starts_with("invalid string:")) return {"invalid escape", true};
  if (lexer.starts_with("invalid number")) return {"invalid number", true};
  // An invalid literal (a stray byte, a misspelt true/false/null, a comment, a NUL byte) or a
  // broken byte order mark: something that is no token where the parser wanted one.
  return {expected_message(parts.context, "", context.in_array), true};
}

}  // namespace vlz::json::detail
