// Burns a line of text in the 8 x 11 label font into a CS_BGR32 or
// CS_BGR64 frame (vi's pixel type).
#pragma once

#include <cstdint>

#include "plugin/avisynth.h"

// vi gives the picture's width and height, frame its pitch, dst its first
// memory row. x >= 0 counts the box's left column from the left edge, x < 0
// ends the box -x columns in from the right edge; y >= 0 is the box's top
// row from the top, y < 0 puts its bottom row -y rows above the bottom edge
// row. Glyph pixels become B = 128, G = 128, R = 255 (x 257 in 16-bit
// samples); background pixels are halved; alpha is never changed; nothing outside the picture is
// touched. The text is drawn one cell per code point where it is valid UTF-8, one cell per byte
// otherwise (see LabelGlyphs).
void DrawLabel(const VideoInfo& vi, const VideoFrame& frame, uint8_t* dst, int x, int y,
               const char* text);
