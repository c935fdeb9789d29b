// The glyph bytes the font must hold, written out here rather than read from
// the font, so the label tests have their own account of every pixel.
#pragma once

#include <array>
#include <cstdint>
#include <map>

using GlyphBytes = std::array<uint8_t, 11>;  // bottom row first, bit 0 leftmost

// The fixed glyphs: the bar, every printable code from 33 to 126, and 196
// and 255.
const std::map<int, GlyphBytes>& FixedGlyphs();

// The fixed glyph for code c; fails the test and returns a blank glyph when
// c has none.
GlyphBytes FixedGlyph(unsigned char c);
