// JPEG pictures decoded by libjpeg-turbo straight into a frame, byte for
// byte what the library's read and CopyImageToFrame give: the library's JPEG
// coder uses the same libjpeg-turbo with the same decode settings and keeps
// its 8-bit output as it is.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bridge/CodecLimits.h"
#include "plugin/avisynth.h"

class JpegDecoder {
 public:
  // Whether the bytes begin with a JPEG's start-of-image marker.
  static bool Claims(const uint8_t* data, size_t size);

  // Fills every pixel of the frame with the picture, which must have the
  // frame's size. False, with the frame's bytes undefined, for anything the
  // library may read otherwise: a colour model other than YCbCr or grey
  // (CMYK, YCCK, RGB), samples of more than 8 bits, a size past the limits
  // or unlike the frame's, a long run of scans, any error or warning of the
  // codec (a truncated or damaged file among them), and with `no_exif` an
  // Exif block, whose orientation the library would turn the picture by.
  static bool Decode(const uint8_t* data, size_t size, const CodecLimits& limits, bool no_exif,
                     VideoFrame& frame);
};
