// The pixels of the probe plug-in's clips, written out as arithmetic so
// that a test can know them without reading them through trel.
#pragma once

#include <cstdint>

// B, G, R, A of pixel (x, y) of frame n, y counted from the top.
inline void ProbePixel(int x, int y, int n, uint8_t* out) {
  out[0] = static_cast<uint8_t>(x * 3 + n);
  out[1] = static_cast<uint8_t>(y * 5 + n * 7);
  out[2] = static_cast<uint8_t>(x * 11 + y * 13);
  out[3] = static_cast<uint8_t>(x * y + n * 40);
}
