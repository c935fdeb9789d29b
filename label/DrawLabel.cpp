#include "label/DrawLabel.h"

#include <algorithm>
#include <string>

#include "label/LabelFont.h"
#include "label/LabelGlyphs.h"

namespace {

constexpr int kCellWidth = 8;
constexpr int kCellHeight = 11;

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

  const auto* chars = reinterpret_cast<const unsigned char*>(glyphs.data());
  for (int i = 0; i < kCellHeight; ++i) {
    const int64_t row = bottom - i;
    if (row < 0 || row >= height) continue;
    uint8_t* line = dst + (height - 1 - row) * pitch;
    for (int64_t j = first; j < last; ++j) {
      const uint8_t bits = LabelFont[chars[j / kCellWidth] * kCellHeight + i];
      uint8_t* px = line + (left + j) * 4;
      if (bits & (1u << (j % kCellWidth))) {
        px[0] = 128;
        px[1] = 128;
        px[2] = 255;
      } else {
        px[0] >>= 1;
        px[1] >>= 1;
        px[2] >>= 1;
      }
    }
  }
}
