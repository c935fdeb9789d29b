// Label texts as UTF-8: the font codes each name is drawn with, written out
// by hand from the Windows-1252 table.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "label/LabelGlyphs.h"

namespace {

// One row of the table: text goes in, glyphs is the exact byte string expected back. The label
// also becomes the test's name, so it must be unique and hold just letters, digits and
// underscores.
struct NameCase {
  const char* label;
  std::string text;
  std::string glyphs;
};

// GoogleTest finds this through NameCase's namespace when it prints a parameter; without it a
// failure would show the struct's raw bytes.
std::ostream& operator<<(std::ostream& os, const NameCase& c) { return os << c.label; }

// Expected once per code point that has no glyph, not once per byte: the six bytes of the japanese
// case give two. Being a std::string, it lets "a" + kBar + "z" concatenate.
const std::string kBar = "\x81";

class LabelGlyphsTable : public ::testing::TestWithParam<NameCase> {};

// The choice is made for the whole string. In lead_byte_at_end, C3 A9 alone would decode to E9,
// but the stray C3 after it makes all three bytes come back unchanged.
TEST_P(LabelGlyphsTable, CodePointsOrBytes) {
  EXPECT_EQ(LabelGlyphs(GetParam().text), GetParam().glyphs);
}

// Worked example: C3 A9 carries the bits 3 and 0x29, so 3 * 64 + 0x29 = 0xE9, a single byte.
// Literals such as "a\x80" "b" are split because a hex escape takes every hex digit that follows,
// and b is one.
INSTANTIATE_TEST_SUITE_P(
    Names, LabelGlyphsTable,
    ::testing::Values(NameCase{"ascii", "img0001.png", "img0001.png"},
                      NameCase{"ascii_controls_and_bar", "a|b\x7f", "a|b\x7f"},
                      NameCase{"accented", "caf\xC3\xA9 \xC3\x84rger.png", "caf\xE9 \xC4rger.png"},
                      NameCase{"latin1_range_edges", "\xC2\xA0\xC3\xBF", "\xA0\xFF"},
                      // The Windows-1252 characters at 128 to 159.
                      NameCase{
                          "windows_1252_specials",
                          "\xE2\x82\xAC \xC5\x92uvre \xE2\x80\x93 \xE2\x84\xA2 \xC5\xB8 \xC6\x92",
                          "\x80 \x8Cuvre \x96 \x99 \x9F \x83"},
                      // Unicode's own 128 to 159 are control codes: no glyph.
                      NameCase{"c1_control", "a\xC2\x85z", "a" + kBar + "z"},
                      NameCase{"greek", "\xCE\xB1\xCE\xB2.png", kBar + kBar + ".png"},
                      NameCase{"japanese", "\xE6\x97\xA5\xE6\x9C\xAC.png", kBar + kBar + ".png"},
                      NameCase{"outside_the_basic_plane", "x\xF0\x9F\x98\x80y", "x" + kBar + "y"},
                      NameCase{"latin_extended_without_glyph", "\xC4\xB2", kBar},
                      // Not UTF-8: byte by byte.
                      NameCase{"latin1_bytes", "caf\xE9.png", "caf\xE9.png"},
                      NameCase{"lead_byte_at_end", "\xC3\xA9\xC3", "\xC3\xA9\xC3"},
                      NameCase{"lone_continuation",
                               "a\x80"
                               "b",
                               "a\x80"
                               "b"},
                      NameCase{"overlong_slash", "\xC0\xAF", "\xC0\xAF"},
                      NameCase{"overlong_three_bytes", "\xE0\x80\xAF", "\xE0\x80\xAF"},
                      NameCase{"surrogate", "\xED\xA0\x80", "\xED\xA0\x80"},
                      NameCase{"past_u10ffff", "\xF4\x90\x80\x80", "\xF4\x90\x80\x80"},
                      NameCase{"five_byte_lead", "\xF8\x88\x80\x80\x80", "\xF8\x88\x80\x80\x80"},
                      NameCase{"cut_sequence",
                               "\xE2\x82"
                               "a",
                               "\xE2\x82"
                               "a"},
                      NameCase{"empty", "", ""}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

}  // namespace
