// Frames are stored bottom row first; files and pipes want the top row
// first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plugin/avisynth.h"

namespace trel::cli {

// The start of picture row y, counted from the top.
inline const uint8_t* TopDownRow(const VideoFrame& frame, int y) {
  return frame.GetReadPtr() + static_cast<ptrdiff_t>(frame.GetHeight() - 1 - y) * frame.GetPitch();
}

// Copies a frame's visible bytes, top row first and without the padding at
// row ends, to out (GetRowSize() * GetHeight() bytes).
void CopyTopDown(const VideoFrame& frame, uint8_t* out);

}  // namespace trel::cli
