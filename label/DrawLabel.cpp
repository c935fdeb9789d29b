#include "label/DrawLabel.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "label/LabelFont.h"
#include "label/LabelGlyphs.h"

namespace {

constexpr int kCellWidth = 8;
constexpr int kCellHeight = 11;

// A glyph pixel is light red; a background pixel is halved. In 16-bit
// samples the colour is the 8-bit one x 257, as the library widens it.
template <class Sample>
void Paint(uint8_t* at, bool glyph) {
  constexpr unsigned kScale = sizeof(Sample) == 1 ? 1 : 257;
  Sample px[3];
  std::memcpy(px, at, sizeof px);
  if (glyph) {
    px[0] = static_cast<Sample>(128 * kScale);
    px[1] = static_cast<Sample>(128 * kScale);
    px[2] = static_cast<Sample>(255 * kScale);
  } else {
    for (Sample& v : px) v = static_cast<Sample>(v >> 1);
  }
  std::memcpy(at, px, sizeof px);
}

}  // namespace

void DrawLabel(const VideoInfo& vi, const VideoFrame& frame, uint8_t* dst, int x, int y,
               const char* text) {
  if (dst == nullptr || text == nullptr || vi.width <= 0 || vi.height <= 0) return;
  const std::string glyphs = LabelGlyphs(text);
  const size_t length = glyphs.size();
  if (length == 0) return;

  // Positions come straight from the script, so the placement is worked out
  // in 64 bits: x = INT_MIN with a long text must not wrap into the picture.
  const int64_t width = vi.width;
  const int64_t height = vi.height;
  const int64_t pitch = frame.GetPitch();
  // No string is long enough for this product to leave 64 bits.
  const int64_t box_width = static_cast<int64_t>(length) * kCellWidth;
  const int64_t left = x >= 0 ? int64_t{x} : width - box_width + x;
  const int64_t bottom = y >= 0 ? int64_t{y} + (kCellHeight - 1) : height - 1 + y;

  // The box's columns that land inside the picture, relative to the box.
  const int64_t first = std::max<int64_t>(0, -left);
  const int64_t last = std::min<int64_t>(box_width, width - left);
  if (first >= last) return;

  const bool wide = vi.pixel_type == CS_BGR64;
  const int64_t bytes = wide ? 8 : 4;
  const auto* chars = reinterpret_cast<const unsigned char*>(glyphs.data());
  for (int i = 0; i < kCellHeight; ++i) {
    const int64_t row = bottom - i;
    if (row < 0 || row >= height) continue;
    uint8_t* line = dst + (height - 1 - row) * pitch;
    for (int64_t j = first; j < last; ++j) {
      const uint8_t bits = LabelFont[chars[j / kCellWidth] * kCellHeight + i];
      uint8_t* px = line + (left + j) * bytes;
      const bool glyph = (bits & (1u << (j % kCellWidth))) != 0;
      if (wide)
        Paint<uint16_t>(px, glyph);
      else
        Paint<uint8_t>(px, glyph);
    }
  }
}
