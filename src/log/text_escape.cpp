/*
 * Walks UTF-8 text one code point at a time with ICU's U8_NEXT. Runs of ordinary characters are
 * copied with one append each, and every control character, quoted character or ill-formed
 * sequence is replaced by its escape.
 */
#include "log/text_escape.hpp"

#include <unicode/utf8.h>

#include <cstdint>

namespace vlz::log {
namespace {

constexpr std::string_view kHex = "0123456789abcdef";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool is_control(UChar32 cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

void append_escape(std::string& out, UChar32 cp) {
  switch (cp) {
    case '\n': out.append("\\n"); return;
    case '\r': out.append("\\r"); return;
    case '\t': out.append("\\t"); return;
    default: break;
  }
  out.append("\\u{");
  if (cp >= 0x10) out.push_back(kHex[(cp >> 4) & 0xF]);
  out.push_back(kHex[cp & 0xF]);
  out.push_back('}');
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  while (i < length) {
    UChar32 cp = 0;
    U8_NEXT(bytes, i, length, cp);
    // U8_NEXT gives a negative code point for an ill-formed sequence and still moves i past it.
    if (cp < 0) return false;
  }
  return true;
}

void append_escaped_controls(std::string& out, std::string_view text, Quoting quoting) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t run = 0;  // start of the bytes not yet copied
  std::int32_t i = 0;
  while (i < length) {
    const std::int32_t start = i;
    UChar32 cp = 0;
    U8_NEXT(bytes, i, length, cp);
    const bool quoted = quoting == Quoting::DebugForm && (cp == '"' || cp == '\\');
    if (cp >= 0 && !is_control(cp) && !quoted) continue;
    // Flushes the pending run of plain bytes before the escape, so the order of the text is kept.
    out.append(text.data() + run, text.data() + start);
    if (cp < 0) {
      out.append(kReplacement);
    } else if (quoted) {
      out.push_back('\\');
      out.push_back(static_cast<char>(cp));
    } else {
      append_escape(out, cp);
    }
    run = i;
  }
  // Copies the trailing run; empty text appends nothing.
  out.append(text.data() + run, text.data() + length);
}

}  // namespace vlz::log
