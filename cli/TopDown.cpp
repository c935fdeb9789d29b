/*
 * Packs the rows by stepping out one row size at a time, while TopDownRow steps by pitch.
 */
#include "cli/TopDown.h"

#include <cstddef>
#include <cstring>

namespace trel::cli {

void CopyTopDown(const VideoFrame& frame, uint8_t* out) {
  const size_t row = static_cast<size_t>(frame.GetRowSize());
  for (int y = 0; y < frame.GetHeight(); ++y)
    std::memcpy(out + static_cast<size_t>(y) * row, TopDownRow(frame, y), row);
}

}  // namespace trel::cli
