#include "cli/TopDown.h"

#include <cstddef>
#include <cstring>

void CopyTopDown(const VideoFrame& frame, uint8_t* out) {
  const size_t row = static_cast<size_t>(frame.GetRowSize());
  const int height = frame.GetHeight();
  const uint8_t* src = frame.GetReadPtr();
  for (int y = 0; y < height; ++y)
    std::memcpy(out + static_cast<size_t>(y) * row,
                src + static_cast<ptrdiff_t>(height - 1 - y) * frame.GetPitch(), row);
}
