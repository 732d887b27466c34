#pragma once
// Unicode helpers on UTF-8 text, independent of the process's locale: full upper-case mapping,
// trimming of White_Space, validation and repair of text that comes from outside (DNS-SD labels,
// interface names) and counting of characters. Ill-formed sequences are counted and replaced
// as maximal subparts (one U+FFFD each), the way browsers and most UTF-8 decoders do.
// Pure functions; thread-safe.
#include <cstddef>
#include <string>
#include <string_view>

namespace vlz::unicode {

// Full upper-case mapping of the root locale, whatever the default locale is: "ß" becomes "SS",
// "ǆ" "Ǆ", "i" always "I". `s` should be valid UTF-8; ill-formed bytes are copied unchanged.
std::string to_upper(std::string_view s);

// `s` without the leading and trailing characters that have the White_Space property (ASCII
// blanks and controls \t to \r, U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029,
// U+202F, U+205F, U+3000). A view into `s`.
std::string_view trim_white_space(std::string_view s);

bool is_valid_utf8(std::string_view s);

// `s` with every ill-formed sequence replaced by U+FFFD; valid text comes back unchanged.
std::string to_valid_utf8(std::string_view s);

// Number of characters (code points); an ill-formed sequence counts as one, as in to_valid_utf8.
std::size_t code_point_count(std::string_view s);

// The longest start of `s` that is at most `max_bytes` long and does not end inside a well-formed
// character; bytes of an ill-formed sequence may be cut anywhere. A view into `s`.
std::string_view utf8_prefix(std::string_view s, std::size_t max_bytes);

}  // namespace vlz::unicode
