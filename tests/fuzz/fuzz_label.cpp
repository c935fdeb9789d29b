// DrawLabel over random frame sizes, pitches, positions and texts (UTF-8 or
// not). The box is placed here by the stated rules in 64-bit arithmetic;
// every byte outside it (guards, padding, alpha, other pixels) must stay as
// it was, and every pixel inside is either the glyph colour or halved.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "label/DrawLabel.h"
#include "label/LabelFont.h"
#include "label/LabelGlyphs.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/fuzz/GuardedFrame.h"

namespace {

int Position(FuzzInput& in) {
  switch (in.Byte() % 4) {
    case 0: return in.I32();
    case 1: return in.Byte() % 2 ? INT32_MIN + in.Range(0, 8) : INT32_MAX - in.Range(0, 8);
    default: return in.Range(-120, 120);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  VideoInfo vi;
  vi.width = in.Range(1, 80);
  vi.height = in.Range(1, 40);
  vi.pixel_type = CS_BGR32;
  const int extra = in.Range(0, 40);
  const int x = Position(in), y = Position(in);
  std::string text = in.Bytes(40);
  text = text.substr(0, text.find('\0'));

  GuardedFrame frame(vi.width, vi.height, extra);
  const int pitch = frame->GetPitch();
  uint8_t* dst = frame->GetWritePtr();
  uint32_t s = in.U32();
  for (int k = 0; k < vi.height; ++k)
    for (int i = 0; i < vi.width * 4; ++i)
      dst[k * pitch + i] = static_cast<uint8_t>((s = s * 1664525u + 1013904223u) >> 24);
  const std::vector<uint8_t> before(dst, dst + static_cast<size_t>(pitch) * vi.height);

  DrawLabel(vi, *frame, dst, x, y, text.c_str());
  frame.CheckGuards();

  // One cell a code point for UTF-8, a byte otherwise; ASCII both ways.
  const std::string cells = LabelGlyphs(text);
  if (cells.size() > text.size()) std::abort();
  bool ascii = true;
  for (char ch : text) ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
  if (ascii && cells != text) std::abort();
  const int64_t box_w = 8 * static_cast<int64_t>(cells.size());
  const int64_t left = x >= 0 ? x : vi.width - box_w + x;
  const int64_t top =
      y >= 0 ? static_cast<int64_t>(y) : vi.height - 1 + static_cast<int64_t>(y) - 10;
  for (int r = 0; r < vi.height; ++r)
    for (int c = 0; c < vi.width; ++c) {
      const size_t o = static_cast<size_t>(vi.height - 1 - r) * pitch + c * 4;
      const uint8_t* was = &before[o];
      const uint8_t* now = dst + o;
      if (now[3] != was[3]) std::abort();
      const int64_t j = c - left, row_in_box = r - top;
      if (j < 0 || j >= box_w || row_in_box < 0 || row_in_box > 10) {
        if (std::memcmp(now, was, 3) != 0) std::abort();
        continue;
      }
      const unsigned char ch = static_cast<unsigned char>(cells[j / 8]);
      const int cell_row = 10 - static_cast<int>(row_in_box);
      const bool glyph = LabelFont[11 * ch + cell_row] >> (j % 8) & 1;
      const uint8_t want[3] = {glyph ? uint8_t{128} : uint8_t(was[0] >> 1),
                               glyph ? uint8_t{128} : uint8_t(was[1] >> 1),
                               glyph ? uint8_t{255} : uint8_t(was[2] >> 1)};
      if (std::memcmp(now, want, 3) != 0) std::abort();
    }
  return 0;
}
