// The library's picture bounds, as the direct codec paths apply them: a
// picture past any of them goes to the library, which refuses it or keeps
// its pixels on disk as it always has.
#pragma once

#include <cstdint>

struct CodecLimits {
  uint64_t width = 0;
  uint64_t height = 0;
  uint64_t area = 0;

  bool Admit(uint64_t w, uint64_t h) const {
    return w > 0 && h > 0 && w <= width && h <= height && w * h <= area;
  }
};
