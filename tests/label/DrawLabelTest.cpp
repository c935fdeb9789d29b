#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "host/ScriptEnvironment.h"
#include "label/DrawLabel.h"
#include "tests/label/FontBytes.h"
#include "tests/support/FrameBytes.h"
#include "tests/support/Picture.h"

using namespace trel::host;

namespace {

constexpr int kWidth = 40;
constexpr int kHeight = 20;
constexpr uint8_t kFill = 0xCD;

VideoInfo Info(int width, int height) {
  VideoInfo vi;
  vi.width = width;
  vi.height = height;
  vi.pixel_type = CS_BGR32;
  return vi;
}

// A frame holding `picture`, from an environment that pads every row, so
// that a write past the row end shows in the padding.
struct LabelFrame {
  explicit LabelFrame(const Picture& picture)
      : env({/*extra_pitch*/ 20, kFill}),
        vi(Info(picture.width, picture.height)),
        frame(env.NewVideoFrame(vi, 16)) {
    StorePicture(picture, *frame);
  }
  void Draw(int x, int y, const std::string& text) {
    DrawLabel(vi, *frame, frame->GetWritePtr(), x, y, text.c_str());
  }
  Picture Pixels() const { return FromFrame(*frame); }

  ScriptEnvironment env;
  VideoInfo vi;
  PVideoFrame frame;
};

// `before` with a label whose box has its top-left pixel at (left, top), in
// picture coordinates, worked out pixel by pixel from the fixed glyph bytes.
Picture WithLabel(const Picture& before, const std::string& text, int64_t left, int64_t top) {
  Picture out = before;
  const int64_t box_width = 8 * static_cast<int64_t>(text.size());
  for (int py = 0; py < out.height; ++py)
    for (int px = 0; px < out.width; ++px) {
      const int64_t column = px - left;
      const int64_t cell_row = top + 10 - py;  // the box's top row is cell row 10
      if (column < 0 || column >= box_width || cell_row < 0 || cell_row > 10) continue;
      const GlyphBytes glyph = FixedGlyph(static_cast<unsigned char>(text[column / 8]));
      uint8_t* p = out.at(px, py);
      if (glyph[cell_row] & (1 << (column % 8))) {
        p[0] = 128, p[1] = 128, p[2] = 255;
      } else {
        p[0] /= 2, p[1] /= 2, p[2] /= 2;
      }
    }
  return out;
}

struct Placement {
  const char* name;
  int x, y;
  std::string text;
  bool drawn;
  int64_t left, top;  // where the box's top-left pixel lands, when drawn
};

std::ostream& operator<<(std::ostream& os, const Placement& p) { return os << p.name; }

const std::string k3 = "A0g";        // 24 columns in a 40 x 20 picture
const std::string k6 = "g0A0g0";     // 48 columns: wider than the picture
const std::string kLong(5000, 'A');  // far longer than any file name

class DrawLabelPlacement : public ::testing::TestWithParam<Placement> {};

TEST_P(DrawLabelPlacement, TouchesExactlyTheBoxInsideThePicture) {
  const Placement& c = GetParam();
  const Picture before = Pattern(kWidth, kHeight, 7, /*with_alpha*/ true);
  LabelFrame f(before);
  f.Draw(c.x, c.y, c.text);
  const Picture want = c.drawn ? WithLabel(before, c.text, c.left, c.top) : before;
  EXPECT_TRUE(SamePixels(f.Pixels(), want));
  EXPECT_TRUE(PaddingIs(*f.frame, kFill));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DrawLabelPlacement,
    ::testing::Values(
        // From the left and top edges.
        Placement{"TopLeftCorner", 0, 0, k3, true, 0, 0}, Placement{"Inside", 5, 3, k3, true, 5, 3},
        Placement{"CutAtBottom", 2, 15, k3, true, 2, 15},
        Placement{"CutAtRight", 30, 4, k3, true, 30, 4},
        Placement{"LastColumnOnly", 39, 0, k3, true, 39, 0},
        Placement{"LastRowOnly", 0, 19, k3, true, 0, 19},
        Placement{"WiderThanPicture", 0, 5, k6, true, 0, 5},
        // From the right and bottom edges: left = 40 - 24 + x, bottom row
        // = 19 + y, top = bottom - 10.
        Placement{"MinusOneMinusOne", -1, -1, k3, true, 15, 8},
        Placement{"EightInFromBottomRight", -8, -8, k3, true, 8, 1},
        Placement{"CutAtLeft", -30, -1, k3, true, -14, 8},
        Placement{"CutAtTop", 0, -15, k3, true, 0, -6},
        Placement{"FirstRowOnly", 0, -19, k3, true, 0, -10},
        Placement{"FirstColumnOnly", -39, 0, k3, true, -23, 0},
        Placement{"WiderFromTheRight", -1, 0, k6, true, -9, 0},
        Placement{"LongTextTailFromTheRight", -1, 2, kLong, true, 40 - 40000 - 1, 2},
        Placement{"LongTextHeadFromTheLeft", 3, 2, kLong, true, 3, 2},
        // Wholly outside, on each side.
        Placement{"PastRight", 40, 0, k3, false, 0, 0},
        Placement{"PastBottom", 0, 20, k3, false, 0, 0},
        Placement{"PastLeft", -40, 0, k3, false, 0, 0},
        Placement{"PastTop", 0, -20, k3, false, 0, 0},
        Placement{"LongTextPastLeft", -40, 0, kLong, false, 0, 0},
        Placement{"XIntMax", INT_MAX, 0, k3, false, 0, 0},
        Placement{"XIntMin", INT_MIN, 0, k3, false, 0, 0},
        Placement{"YIntMax", 0, INT_MAX, k3, false, 0, 0},
        Placement{"YNearIntMax", 0, INT_MAX - 5, k3, false, 0, 0},
        Placement{"YIntMin", 0, INT_MIN, k3, false, 0, 0},
        Placement{"WideTextXIntMin", INT_MIN, 0, k6, false, 0, 0},
        Placement{"LongTextXIntMin", INT_MIN, 0, kLong, false, 0, 0},
        Placement{"BothIntMax", INT_MAX, INT_MAX, k3, false, 0, 0},
        Placement{"BothIntMin", INT_MIN, INT_MIN, k3, false, 0, 0},
        // Nothing to draw.
        Placement{"EmptyText", 0, 0, "", false, 0, 0},
        Placement{"EmptyTextFromTheRight", -1, -1, "", false, 0, 0}),
    [](const ::testing::TestParamInfo<Placement>& info) { return std::string(info.param.name); });

// Glyph pixels on a black picture whose alpha is not 255: the background
// stays black, alpha stays, and the glyphs land where the bytes written out
// here say.
TEST(DrawLabel, OnBlackShowsTheGlyphBytes) {
  const uint8_t alpha = 77;
  LabelFrame f(Solid(kWidth, kHeight, 0, 0, 0, alpha));
  f.Draw(1, 2, "A0g\xC4");
  // Bottom row first, bit 0 the leftmost column.
  const uint8_t glyphs[4][11] = {
      {0x00, 0x00, 0x21, 0x21, 0x1E, 0x12, 0x12, 0x0C, 0x0C, 0x00, 0x00},  // A
      {0x00, 0x00, 0x0C, 0x12, 0x12, 0x12, 0x12, 0x12, 0x0C, 0x00, 0x00},  // 0
      {0x0E, 0x10, 0x1C, 0x12, 0x12, 0x12, 0x1C, 0x00, 0x00, 0x00, 0x00},  // g
      {0x00, 0x00, 0x21, 0x21, 0x1E, 0x12, 0x12, 0x0C, 0x0C, 0x00, 0x12},  // Ä
  };
  const Picture got = f.Pixels();
  int lit = 0;
  for (int py = 0; py < kHeight; ++py)
    for (int px = 0; px < kWidth; ++px) {
      const int column = px - 1;
      const int cell_row = 12 - py;  // top row 2 is cell row 10
      const bool in_box = column >= 0 && column < 32 && cell_row >= 0 && cell_row <= 10;
      const bool glyph = in_box && (glyphs[column / 8][cell_row] >> (column % 8) & 1);
      lit += glyph;
      const uint8_t* p = got.at(px, py);
      const std::vector<uint8_t> want =
          glyph ? std::vector<uint8_t>{128, 128, 255, alpha} : std::vector<uint8_t>{0, 0, 0, alpha};
      ASSERT_EQ(std::vector<uint8_t>(p, p + 4), want) << "pixel (" << px << ", " << py << ")";
    }
  EXPECT_EQ(lit, 16 + 14 + 16 + 18);
  EXPECT_TRUE(PaddingIs(*f.frame, kFill));
}

// The same glyphs drawn as pictures, top row first, so that a font read
// upside down or mirrored cannot pass.
TEST(DrawLabel, GlyphOrientation) {
  LabelFrame f(Solid(16, 11, 0, 0, 0));
  f.Draw(0, 0, "g\xC4");
  const char* want[11] = {
      ".........#..#...",  //
      "................",  //
      "..........##....",  //
      "..........##....",  //
      "..###....#..#...",  //
      ".#..#....#..#...",  //
      ".#..#....####...",  //
      ".#..#...#....#..",  //
      "..###...#....#..",  //
      "....#...........",  //
      ".###............",  //
  };
  const Picture got = f.Pixels();
  for (int py = 0; py < 11; ++py) {
    std::string row;
    for (int px = 0; px < 16; ++px) row += got.at(px, py)[2] == 255 ? '#' : '.';
    EXPECT_EQ(row, want[py]) << "row " << py;
  }
}

// The second label halves what the first left: 201 -> 100 -> 50, 100 -> 50
// -> 25, 55 -> 27 -> 13; glyph pixels stay 128, 128, 255.
TEST(DrawLabel, TwiceHalvesTheBackgroundTwice) {
  LabelFrame f(Solid(kWidth, kHeight, 201, 100, 55, 33));
  f.Draw(4, 4, "I");
  f.Draw(4, 4, "I");
  const Picture got = f.Pixels();
  for (int py = 0; py < kHeight; ++py)
    for (int px = 0; px < kWidth; ++px) {
      const bool in_box = px >= 4 && px < 12 && py >= 4 && py <= 14;
      // I is column 3 of the cell on cell rows 2 to 8: picture rows 6 to 12.
      const bool glyph = px == 7 && py >= 6 && py <= 12;
      const std::vector<uint8_t> want = glyph    ? std::vector<uint8_t>{128, 128, 255, 33}
                                        : in_box ? std::vector<uint8_t>{50, 25, 13, 33}
                                                 : std::vector<uint8_t>{201, 100, 55, 33};
      const uint8_t* p = got.at(px, py);
      ASSERT_EQ(std::vector<uint8_t>(p, p + 4), want) << "pixel (" << px << ", " << py << ")";
    }
  EXPECT_TRUE(PaddingIs(*f.frame, kFill));
}

// A UTF-8 name takes one cell a code point: Ä (two bytes) is drawn as the
// font's 196 and a character without a glyph as the bar, and the box placed
// from the right edge is as wide as the cells.
TEST(DrawLabel, Utf8NameOneCellACodePoint) {
  const Picture before = Pattern(kWidth, kHeight, 9, /*with_alpha*/ true);
  LabelFrame f(before);
  f.Draw(-1, 2, "\xC3\x84g\xE6\x97\xA5");
  EXPECT_TRUE(SamePixels(f.Pixels(), WithLabel(before, "\xC4g\x01", 40 - 24 - 1, 2)));
}

}  // namespace
