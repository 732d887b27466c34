#pragma once
// Text made safe for a terminal or a debug form. Pure functions.
#include <string>
#include <string_view>

namespace vlz::log {

bool is_valid_utf8(std::string_view text);

enum class Quoting { None, DebugForm };

// Appends `text` with every control character (U+0000 to U+001F, U+007F to U+009F) written as
// \n, \r, \t or \u{hex}, and every invalid UTF-8 sequence as U+FFFD, so the result can neither
// move the cursor, start a terminal escape nor split a line. With Quoting::DebugForm `"` and `\`
// are escaped with a backslash as well.
void append_escaped_controls(std::string& out, std::string_view text, Quoting quoting);

}  // namespace vlz::log
