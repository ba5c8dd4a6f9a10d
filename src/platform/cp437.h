// Code page 437 as Unicode: what each screen byte looks like in a terminal.
// Every byte has a glyph, control codes included, so no byte of the model
// ever reaches the terminal raw.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace pager {

extern const std::array<char32_t, 256> cp437_to_unicode;
// The CP437 code of a Unicode character, or -1 if code page 437 has none.
int unicode_to_cp437(char32_t u);
// The glyph of a CP437 byte in UTF-8, added to `out`.
void put_cp437_utf8(std::string& out, std::uint8_t c);
// CP437 bytes as UTF-8 text, each byte its glyph.
std::string cp437_to_utf8(std::string_view bytes);
// A plain ASCII stand-in, for a terminal that cannot show Unicode: line
// drawing as - | = + #, other glyphs as '?', NUL and blanks as ' '.
char cp437_to_ascii(std::uint8_t c);

} // namespace pager
