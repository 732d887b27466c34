/*
 * Finds the inline scripts of an HTML page and turns script bytes into content-security-policy
 * hash sources. inline_scripts walks from one '<' to the next, skipping comments and anything that
 * is not a start tag. For each start tag it reads the lowercased name with lower_tag_name and the
 * tag's end with start_tag_end. For the four elements whose content is not markup, it jumps to the
 * matching end tag with find_end_tag. csp_sha256_source hashes with OpenSSL and encodes the digest
 * in base64.
 */
#include "html_inline_scripts.hpp"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <array>

namespace vlz::tools {
namespace {

// Only ASCII letters change, so other bytes compare as they are and the result does not depend on
// the locale.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_tag_name_end(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '/' || c == '>';
}

// The position of "</name" followed by a character that ends a tag name, at or after `from`.
std::size_t find_end_tag(std::string_view html, std::string_view name, std::size_t from) {
  // The name must be lowercase, since only the page's side is lowered; "</SCRIPT>" matches
  // "script", "</scripts>" does not.
  for (std::size_t at = html.find("</", from); at != std::string_view::npos; at = html.find("</", at + 2)) {
    const std::size_t after = at + 2 + name.size();
    // Later candidates lie further on and would run out of text too, so the search stops here.
    if (after >= html.size()) return std::string_view::npos;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i) same = ascii_lower(html[at + 2 + i]) == name[i];
    if (same && is_tag_name_end(html[after])) return at;
  }
  return std::string_view::npos;
}

// The end of a start tag that begins at `at` ('<'): the position just past its '>', with quoted
// attribute values skipped; npos when the tag never ends.
std::size_t start_tag_end(std::string_view html, std::size_t at) {
  // Holds the quote that opened the current attribute value, or 0; a '>' inside quotes does not
  // end the tag.
  char quote = 0;
  for (std::size_t i = at + 1; i < html.size(); ++i) {
    const char c = html[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

std::string lower_tag_name(std::string_view html, std::size_t at) {
  std::string name;
  // "<SCRIPT type=x>" gives "script".
  for (std::size_t i = at + 1; i < html.size() && !is_tag_name_end(html[i]); ++i) name.push_back(ascii_lower(html[i]));
  return name;
}

std::string normalise_line_breaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out.push_back('\n');
      // "a\r\r\nb" becomes "a\n\nb": the lone CR and the CR LF pair each give one LF.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace

std::vector<std::string> inline_scripts(std::string_view html) {
  std::vector<std::string> scripts;
  std::size_t at = 0;
  while ((at = html.find('<', at)) != std::string_view::npos) {
    if (html.substr(at, 4) == "<!--") {
      const std::size_t close = html.find("-->", at + 4);
      // An unterminated comment runs to the end of the text, so nothing after it is a tag.
      if (close == std::string_view::npos) break;
      at = close + 3;
      continue;
    }
    // "</div>", "<!DOCTYPE" and "< b" start no tag and are passed one byte at a time.
    if (at + 1 >= html.size() || !is_ascii_alpha(html[at + 1])) {
      ++at;
      continue;
    }
    const std::string name = lower_tag_name(html, at);
    const std::size_t content = start_tag_end(html, at);
    if (content == std::string_view::npos) break;
    at = content;
    // Only these four elements have their content skipped to the end tag; every other element's
    // content is scanned as markup.
    if (name != "script" && name != "style" && name != "title" && name != "textarea") continue;
    const std::size_t end = find_end_tag(html, name, content);
    if (end == std::string_view::npos) break;
    // end > content leaves out empty elements such as one that only loads a file by src.
    if (name == "script" && end > content)
      scripts.push_back(normalise_line_breaks(html.substr(content, end - content)));
    // Resuming at the end tag is enough, because its "</" is then passed as a non-start tag.
    at = end;
  }
  return scripts;
}

// Hashes exactly the bytes given, so the caller passes the text after line-break normalisation.
std::string csp_sha256_source(std::string_view bytes) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest.data());
  // Base64 of 32 bytes: 44 characters and the terminating NUL that EVP_EncodeBlock writes.
  std::array<unsigned char, 4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1> base64{};
  // The returned length leaves out the NUL, so the string gets the 44 base64 characters only.
  const int length = EVP_EncodeBlock(base64.data(), digest.data(), static_cast<int>(digest.size()));
  return "'sha256-" + std::string(reinterpret_cast<const char*>(base64.data()), static_cast<std::size_t>(length)) + "'";
}

}  // namespace vlz::tools
