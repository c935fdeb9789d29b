/*
 * Checks the label font's table, which holds 256 glyphs of 11 bytes each. Glyph copies one entry
 * out, and the tests compare it byte for byte with the fixed glyphs, with the blank and bar
 * shapes, or row by row with a base letter. The accent tests take their base letters from the same
 * table, so they show only that a letter and its accented form agree; the exact test is what pins
 * the base letters themselves. The two accent lists also decide which codes may use the top rows.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "label/LabelFont.h"
#include "tests/label/FontBytes.h"

namespace {

// c must lie in 0 to 255, as nothing here checks it. Entry c starts at byte 11 * c, so 'A' (65)
// starts at 715.
GlyphBytes Glyph(int c) {
  GlyphBytes g;
  for (int i = 0; i < 11; ++i) g[i] = LabelFont[c * 11 + i];
  return g;
}

std::string Hex(const GlyphBytes& g) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  for (uint8_t b : g) (s += digits[b >> 4]) += digits[b & 15], s += ' ';
  return s;
}

// Both ends are included, and rows count from the bottom of the cell, so 2 to 8 means seven rows.
bool RowsEqual(const GlyphBytes& a, const GlyphBytes& b, int from, int to) {
  for (int i = from; i <= to; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

bool AnyInRows(const GlyphBytes& g, int from, int to) {
  for (int i = from; i <= to; ++i)
    if (g[i]) return true;
  return false;
}

// 0x08 is bit 3, the fourth column from the left, lit on rows 1 to 7.
const GlyphBytes kBar = {0x00, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x00, 0x00, 0x00};
const GlyphBytes kBlank = {};

// Code 0 is left out because its glyph is blank, not the bar.
std::set<int> BarCodes() {
  std::set<int> codes = {124, 127, 128, 129, 141, 142, 143, 144, 157, 158};
  for (int c = 1; c <= 31; ++c) codes.insert(c);
  return codes;
}

// Letters drawn as a base letter with something added: the code, its base,
// and whether the mark hangs below (a cedilla) rather than above.
struct Accented {
  int code;
  // Plain ASCII, so it turns into a valid index for Glyph even where char is signed.
  char base;
  bool below;
};

// Upper codes that are not a base letter plus a mark, such as 198 and 216, are not listed and get
// only the looser checks.
const Accented kCapitals[] = {
    {192, 'A', false}, {193, 'A', false}, {194, 'A', false}, {195, 'A', false}, {196, 'A', false},
    {197, 'A', false}, {199, 'C', true},  {200, 'E', false}, {201, 'E', false}, {202, 'E', false},
    {203, 'E', false}, {204, 'I', false}, {205, 'I', false}, {206, 'I', false}, {207, 'I', false},
    {209, 'N', false}, {210, 'O', false}, {211, 'O', false}, {212, 'O', false}, {213, 'O', false},
    {214, 'O', false}, {217, 'U', false}, {218, 'U', false}, {219, 'U', false}, {220, 'U', false},
    {221, 'Y', false}, {138, 'S', false}, {159, 'Y', false},
};

const Accented kSmall[] = {
    {224, 'a', false}, {225, 'a', false}, {226, 'a', false}, {227, 'a', false}, {228, 'a', false},
    {229, 'a', false}, {231, 'c', true},  {232, 'e', false}, {233, 'e', false}, {234, 'e', false},
    {235, 'e', false}, {236, 'i', false}, {237, 'i', false}, {238, 'i', false}, {239, 'i', false},
    {241, 'n', false}, {242, 'o', false}, {243, 'o', false}, {244, 'o', false}, {245, 'o', false},
    {246, 'o', false}, {249, 'u', false}, {250, 'u', false}, {251, 'u', false}, {252, 'u', false},
    {253, 'y', false}, {255, 'y', false}, {154, 's', false},
};

TEST(LabelFont, Bit7ClearEverywhere) {
  // Bit 7 is the cell's rightmost column; keeping it clear leaves a gap before the next character.
  for (int k = 0; k < 256 * 11; ++k)
    EXPECT_EQ(LabelFont[k] & 0x80, 0) << "code " << k / 11 << " byte " << k % 11;
}

TEST(LabelFont, BlankAndBarCodes) {
  for (int c : {0, 32, 160}) EXPECT_EQ(Glyph(c), kBlank) << "code " << c << ": " << Hex(Glyph(c));
  for (int c : BarCodes()) EXPECT_EQ(Glyph(c), kBar) << "code " << c << ": " << Hex(Glyph(c));
}

TEST(LabelFont, FixedGlyphsExactly) {
  // The bar, codes 33 to 126 and the pair 196 and 255. Without this count, an entry lost from the
  // map would simply go unchecked by the loop.
  ASSERT_EQ(FixedGlyphs().size(), 1u + 94u + 2u);
  for (const auto& [code, bytes] : FixedGlyphs())
    EXPECT_EQ(Hex(Glyph(code)), Hex(bytes)) << "code " << code;
}

TEST(LabelFont, EveryOtherUpperCodeIsDrawn) {
  const std::set<int> bars = BarCodes();
  for (int c = 128; c < 256; ++c) {
    if (c == 160 || bars.count(c)) continue;
    EXPECT_NE(Glyph(c), kBlank) << "code " << c;
    EXPECT_NE(Glyph(c), kBar) << "code " << c;
  }
}

TEST(LabelFont, AccentedCapitalsAreTheirBaseWithAMark) {
  for (const Accented& a : kCapitals) {
    const GlyphBytes g = Glyph(a.code), base = Glyph(a.base);
    SCOPED_TRACE("code " + std::to_string(a.code) + ": " + Hex(g) + "/ " + a.base + ": " +
                 Hex(base));
    // The letter itself fills rows 2 to 8 and must be unchanged, which leaves rows 9 and 10 for an
    // accent and rows 0 and 1 for a cedilla.
    EXPECT_TRUE(RowsEqual(g, base, 2, 8));
    if (a.below) {
      EXPECT_TRUE(AnyInRows(g, 0, 1));
      EXPECT_FALSE(AnyInRows(g, 9, 10));
    } else {
      EXPECT_TRUE(AnyInRows(g, 9, 10));
      EXPECT_FALSE(AnyInRows(g, 0, 1));
    }
  }
}

TEST(LabelFont, AccentedSmallLettersAreTheirBaseWithAMark) {
  for (const Accented& a : kSmall) {
    const GlyphBytes g = Glyph(a.code), base = Glyph(a.base);
    SCOPED_TRACE("code " + std::to_string(a.code) + ": " + Hex(g) + "/ " + a.base + ": " +
                 Hex(base));
    // A small letter's body ends at row 6. Above that the base is not compared, so an accent may
    // replace what the base has there.
    EXPECT_TRUE(RowsEqual(g, base, 2, 6));
    EXPECT_EQ(g[7], 0) << "the gap between letter and accent";
    EXPECT_EQ(g[10], 0);
    if (a.below) {
      EXPECT_TRUE(AnyInRows(g, 0, 1));
      EXPECT_FALSE(AnyInRows(g, 8, 9));
    } else {
      // Letters such as y already use the bottom rows, so these must match the base rather than be
      // empty.
      EXPECT_TRUE(RowsEqual(g, base, 0, 1)) << "descender kept";
      EXPECT_TRUE(AnyInRows(g, 8, 9));
    }
  }
}

// Only accented capitals reach the top row, only accented letters row 9:
// everything else stays within rows 0 to 8.
TEST(LabelFont, AccentRowsAreForAccentsOnly) {
  std::set<int> capitals, small;
  // Letters with a cedilla are left out of both sets, so their top rows must be empty like those
  // of unaccented codes.
  for (const Accented& a : kCapitals)
    if (!a.below) capitals.insert(a.code);
  for (const Accented& a : kSmall)
    if (!a.below) small.insert(a.code);
  for (int c = 0; c < 256; ++c) {
    const GlyphBytes g = Glyph(c);
    if (!capitals.count(c)) {
      EXPECT_EQ(g[10], 0) << "code " << c;
    }
    // Small accented letters are excused from row 9 only; the check above still holds them to an
    // empty row 10.
    if (!capitals.count(c) && !small.count(c)) {
      EXPECT_EQ(g[9], 0) << "code " << c;
    }
  }
}

}  // namespace
