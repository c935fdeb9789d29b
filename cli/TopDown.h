// Frames are stored bottom row first; files and pipes want the top row
// first. Copies a frame's visible bytes, top row first and without the
// padding at row ends, to out (GetRowSize() * GetHeight() bytes).
#pragma once

#include <cstdint>

#include "plugin/avisynth.h"

void CopyTopDown(const VideoFrame& frame, uint8_t* out);
