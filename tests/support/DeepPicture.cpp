/*
 * Makes 16-bit pictures, passes them through the image library, and brings frames and raw bytes
 * into the same top-down BGRA layout so that SameSamples can compare them. A test typically writes
 * a DeepPattern with WriteDeep, then compares ReadDeepWithLibrary with what DeepFromFrame or
 * DeepFromRaw makes of the output. WriteDeep and ReadDeepWithLibrary each open a LibraryCall of
 * their own, so no library state passes between them except the file.
 */
#include "tests/support/DeepPicture.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "tests/support/LibraryCall.h"

DeepPicture ExportDeep(const Image* image, ExceptionInfo* exception) {
  DeepPicture p{static_cast<int>(image->columns), static_cast<int>(image->rows), {}};
  p.bgra.resize(static_cast<size_t>(p.width) * p.height * 4);
  ExportImagePixels(image, 0, 0, image->columns, image->rows, "BGRA", ShortPixel, p.bgra.data(),
                    exception);
  // Without alpha the fourth sample is set to opaque here, so comparisons do not depend on what
  // the export puts there.
  if (!image->matte)
    for (size_t i = 3; i < p.bgra.size(); i += 4) p.bgra[i] = 65535;
  return p;
}

DeepPicture ReadDeepWithLibrary(const std::string& name, int index) {
  LibraryCall lib;
  // An index past the end of the list also gives null, so a missing image throws just as an
  // unreadable file does.
  const Image* image = lib.TryRead(name) ? GetImageFromList(lib.images.get(), index) : nullptr;
  if (!image) throw std::runtime_error("library cannot read " + name);
  return ExportDeep(image, lib.exception);
}

DeepPicture DeepPattern(int width, int height, int seed, bool with_alpha) {
  DeepPicture p{width, height, std::vector<uint16_t>(static_cast<size_t>(width) * height * 4)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint16_t* q = p.at(x, y);
      // The casts wrap modulo 65536. With y and seed 0, x = 1 gives blue 4099 + 127 = 4226, and x
      // = 16 gives 65711, which wraps to 175. The odd multipliers change the low byte from one
      // pixel to the next, so a path that drops to 8 bits shows up.
      q[0] = static_cast<uint16_t>(x * 4099 + y * 257 + seed * 131 + 127);
      q[1] = static_cast<uint16_t>(y * 7919 + x * 131 + seed * 4001 + 1);
      q[2] = static_cast<uint16_t>((x + y) * 2999 + seed * 77 + 300);
      q[3] = with_alpha ? static_cast<uint16_t>(x * 9001 + y * 3001 + seed + 40000) : 65535;
    }
  return p;
}

void WriteDeep(const std::string& path, const DeepPicture& p, bool with_alpha, bool grey) {
  DeepPicture samples = p;
  // With B and R set to G the pixels are grey before SetImageType sees them, so green alone
  // decides the value and not the library's weighting of the three. The change is made in a copy,
  // as p belongs to the caller.
  if (grey)
    for (size_t i = 0; i < samples.bgra.size(); i += 4)
      samples.bgra[i] = samples.bgra[i + 2] = samples.bgra[i + 1];
  LibraryCall lib;
  lib.images =
      ImageList(ConstituteImage(static_cast<size_t>(p.width), static_cast<size_t>(p.height), "BGRA",
                                ShortPixel, samples.bgra.data(), lib.exception));
  if (!lib.images) throw std::runtime_error("ConstituteImage failed");
  Image* image = lib.images.get();
  if (!with_alpha) SetImageAlphaChannel(image, DeactivateAlphaChannel);
  if (grey) SetImageType(image, with_alpha ? GrayscaleMatteType : GrayscaleType);
  // The depth field is what asks the coder for 16-bit samples.
  image->depth = 16;
  lib.Write(path);
}

DeepPicture Widened(const Picture& p) {
  DeepPicture d{p.width, p.height, std::vector<uint16_t>(p.bgra.size())};
  // 257 is 65535 / 255, so the byte appears in both halves of the sample: 255 becomes 65535 and
  // 128 becomes 32896, or 0x8080.
  for (size_t i = 0; i < p.bgra.size(); ++i) d.bgra[i] = static_cast<uint16_t>(p.bgra[i] * 257);
  return d;
}

DeepPicture DeepFromFrame(const VideoFrame& frame) {
  DeepPicture p{frame.GetRowSize() / 8, frame.GetHeight(), {}};
  p.bgra.resize(static_cast<size_t>(p.width) * p.height * 4);
  // Memory row 0 is the picture's bottom row: with height 3, y = 0 is read from memory row 2. Rows
  // lie a pitch apart, but only the row size is copied.
  for (int y = 0; y < p.height; ++y)
    std::memcpy(p.at(0, y),
                frame.GetReadPtr() + static_cast<ptrdiff_t>(p.height - 1 - y) * frame.GetPitch(),
                static_cast<size_t>(frame.GetRowSize()));
  return p;
}

DeepPicture DeepFromRaw(const std::string& bytes, int width, int height) {
  DeepPicture p{width, height, std::vector<uint16_t>(static_cast<size_t>(width) * height * 4)};
  // Input that is too short leaves the remaining samples zero, and surplus bytes or an odd last
  // byte are ignored, so a test should check the byte count separately.
  const size_t n = std::min(bytes.size() / 2, p.bgra.size());
  // Little-endian whatever the machine.
  for (size_t i = 0; i < n; ++i)
    p.bgra[i] = static_cast<uint16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                      static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
  return p;
}

::testing::AssertionResult SameSamples(const DeepPicture& got, const DeepPicture& want) {
  // Compared first, because the loops index `got` by the size of `want`.
  if (got.width != want.width || got.height != want.height)
    return ::testing::AssertionFailure() << "size " << got.width << "x" << got.height
                                         << ", expected " << want.width << "x" << want.height;
  for (int y = 0; y < want.height; ++y)
    for (int x = 0; x < want.width; ++x)
      if (std::memcmp(got.at(x, y), want.at(x, y), 8) != 0) {
        auto px = [](const uint16_t* p) {
          return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) +
                 "," + std::to_string(p[3]);
        };
        return ::testing::AssertionFailure()
               << "pixel " << x << "," << y << " is " << px(got.at(x, y)) << ", expected "
               << px(want.at(x, y));
      }
  return ::testing::AssertionSuccess();
}
