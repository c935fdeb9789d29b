// Frames as PNG files through libpng, for render's default: every row
// with the Up filter, deflated with zlib's run-length strategy. On
// photographic and on flat synthetic frames this is smaller than what ffmpeg
// writes and takes a third of its time, where the image library's own
// writer, at any quality, spends more than that before deflating.
#pragma once

#include <cstdint>
#include <vector>

#include "plugin/avisynth.h"

namespace trel::cli {

class PngEncoder {
 public:
  // The frame (CS_BGR32) as an 8-bit PNG: RGB, or RGBA with `alpha`.
  // Raises std::runtime_error when libpng fails.
  static std::vector<uint8_t> Encode(const VideoFrame& frame, bool alpha);
};

}  // namespace trel::cli
