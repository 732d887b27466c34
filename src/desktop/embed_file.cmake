# Writes a C++ source that defines `std::span<const std::uint8_t> vlz::desktop::<FUNCTION>()` over
# the bytes of INPUT, as one string literal of \x escapes (fast to compile, exact to the byte).
#   cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DHEADER=<include> -DFUNCTION=<name> -P embed_file.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
# One line of source per 32 bytes; adjacent literals are joined by the compiler.
string(REGEX REPLACE "((\\\\x[0-9a-f][0-9a-f]){32})" "\\1\"\n    \"" lines "${escaped}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT} by embed_file.cmake; do not edit.
#include \"${HEADER}\"

namespace vlz::desktop {
namespace {
const unsigned char kBytes[${size} + 1] =
    \"${lines}\";
}  // namespace

std::span<const std::uint8_t> ${FUNCTION}() { return {kBytes, ${size}}; }

}  // namespace vlz::desktop
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
