// The codecs' direct path against the library, over the same bytes: a frame
// size (up to 64 x 64), then a PNG or JPEG file. Where the direct decoder
// takes the file, the library must read it too, at that size, and give the
// same frame through CopyImageToFrame; where it declines, the library reads
// it as before, so both paths agree by construction. No byte outside the
// frame may change.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bridge/CodecLimits.h"
#include "bridge/JpegDecoder.h"
#include "bridge/PixelTransfer.h"
#include "bridge/PngDecoder.h"
#include "common/MagickScope.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/fuzz/GuardedFrame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const int width = in.Range(1, 64), height = in.Range(1, 64);
  const std::string file = in.Rest();
  const auto* bytes = reinterpret_cast<const uint8_t*>(file.data());
  const bool png = PngDecoder::Claims(bytes, file.size());
  if (!png && !JpegDecoder::Claims(bytes, file.size())) return 0;

  MagickScope scope;
  CodecLimits limits;
  limits.width = GetMagickResourceLimit(WidthResource);
  limits.height = GetMagickResourceLimit(HeightResource);
  limits.area = GetMagickResourceLimit(AreaResource);
  GuardedFrame direct(width, height, 12);
  const bool taken = png ? PngDecoder::Decode(bytes, file.size(), limits, *direct)
                         : JpegDecoder::Decode(bytes, file.size(), limits, false, *direct);
  direct.CheckGuards();
  if (!taken) return 0;

  const ImageList list = scope.ReadBlob(file.data(), file.size(), png ? "PNG" : "JPEG");
  if (!list || list.size() != 1 || list.get()->columns != static_cast<size_t>(width) ||
      list.get()->rows != static_cast<size_t>(height))
    std::abort();
  GuardedFrame library(width, height, 12);
  CopyImageToFrame(list.get(), *library, CS_BGR32, scope.exception());
  for (int k = 0; k < height; ++k)
    if (std::memcmp(direct->GetReadPtr() + static_cast<size_t>(k) * direct->GetPitch(),
                    library->GetReadPtr() + static_cast<size_t>(k) * library->GetPitch(),
                    static_cast<size_t>(width) * 4) != 0)
      std::abort();
  return 0;
}
