// The font codes a label's text is drawn with. File names on Linux are
// UTF-8 bytes while the font is laid out as Windows-1252, so text that is
// valid UTF-8 is drawn by code point: one cell each, the code point's
// Windows-1252 glyph where the font has one (é as 233, € as 128) and the
// bar glyph where it has none. Text that is not valid UTF-8 is drawn byte
// by byte. ASCII is the same either way.
#pragma once

#include <string>

std::string LabelGlyphs(const std::string& text);
