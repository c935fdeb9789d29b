// Frames as JPEG files through libjpeg, for render: the frame's B, G, R
// bytes go to the encoder as they lie, with no copy into a library image
// and back. Settings are the image library's own for a picture without a
// quality of its own: quality 92, Huffman tables optimised per picture.
#pragma once

#include <cstdint>
#include <vector>

#include "plugin/avisynth.h"

namespace trel::cli {

class JpegEncoder {
 public:
  // Luma's sampling against each chroma's: 4:2:0 (2x2), 4:2:2 (2x1), 4:4:4.
  struct Sampling {
    int h, v;
  };
  // The frame (CS_BGR32) as a baseline JPEG; alpha is not kept. Raises
  // std::runtime_error when libjpeg fails.
  static std::vector<uint8_t> Encode(const VideoFrame& frame, int quality, Sampling sampling);
};

}  // namespace trel::cli
