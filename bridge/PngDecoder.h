// PNG pictures decoded by libpng straight into a frame, byte for byte what
// the library's read and CopyImageToFrame give: the library's PNG coder uses
// the same libpng, keeps 8-bit samples as they are, scales 1, 2 and 4-bit
// grey to 8 bits, rounds 16-bit samples as its 8-bit export does, and
// applies none of gAMA, sRGB, iCCP, sBIT or bKGD to the samples.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bridge/CodecLimits.h"
#include "plugin/avisynth.h"

class PngDecoder {
 public:
  // Whether the bytes begin with PNG's signature.
  static bool Claims(const uint8_t* data, size_t size);

  // Fills every pixel of the frame with the picture, which must have the
  // frame's size. False, with the frame's bytes undefined, for anything the
  // library may read otherwise: a chunk outside the common set (an APNG's
  // acTL among them), a size past the limits or unlike the frame's, any
  // error or warning of libpng, a palette index past the palette.
  static bool Decode(const uint8_t* data, size_t size, const CodecLimits& limits,
                     VideoFrame& frame);
};
