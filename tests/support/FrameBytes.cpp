/*
 * Moves pictures into frames and checks the result byte by byte. Pictures run top row first
 * without padding, while frames run bottom row first with rows a pitch apart, so StorePicture
 * flips the rows. PaddingIs covers just the bytes that StorePicture leaves alone, and AllBytesZero
 * covers pixels and padding together.
 */
#include "tests/support/FrameBytes.h"

#include <algorithm>
#include <cstring>

using namespace trel::host;

PVideoFrame NewFrame(ScriptEnvironment& env, int width, int height) {
  VideoInfo vi;
  vi.width = width;
  vi.height = height;
  vi.pixel_type = CS_BGR32;
  return env.NewVideoFrame(vi, 16);
}

void StorePicture(const Picture& p, VideoFrame& frame) {
  // k counts memory rows: with height 3, memory row 0 takes picture row 2. The frame must be at
  // least as large as p, since nothing is clipped here.
  for (int k = 0; k < p.height; ++k)
    std::memcpy(frame.GetWritePtr() + static_cast<ptrdiff_t>(k) * frame.GetPitch(),
                p.at(0, p.height - 1 - k), static_cast<size_t>(p.width) * 4);
}

Picture EdgeExtended(const Picture& image, int width, int height) {
  Picture out{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
  // Clamping the coordinates both crops and repeats: for a 2 x 2 image in a 4 x 3 frame, pixel (3,
  // 2) takes image pixel (1, 1). The image needs at least one pixel, or the clamp would give -1.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      std::memcpy(out.at(x, y),
                  image.at(std::min(x, image.width - 1), std::min(y, image.height - 1)), 4);
  return out;
}

::testing::AssertionResult PaddingIs(const VideoFrame& frame, uint8_t value) {
  // A frame whose pitch equals its row size has no padding and passes for any value.
  for (int k = 0; k < frame.GetHeight(); ++k)
    for (int i = frame.GetRowSize(); i < frame.GetPitch(); ++i) {
      const uint8_t b = frame.GetReadPtr()[static_cast<ptrdiff_t>(k) * frame.GetPitch() + i];
      if (b != value)
        return ::testing::AssertionFailure() << "padding byte " << i << " of memory row " << k
                                             << " is " << int(b) << ", expected " << int(value);
    }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult AllBytesZero(const VideoFrame& frame) {
  const size_t n = static_cast<size_t>(frame.GetPitch()) * frame.GetHeight();
  for (size_t i = 0; i < n; ++i)
    if (frame.GetReadPtr()[i] != 0)
      return ::testing::AssertionFailure()
             << "byte " << i << " of " << n << " is " << int(frame.GetReadPtr()[i]);
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult SamePixels(const Picture& got, const Picture& want) {
  // Compared first, because the loops index `got` by the size of `want`.
  if (got.width != want.width || got.height != want.height)
    return ::testing::AssertionFailure() << "size " << got.width << "x" << got.height
                                         << ", expected " << want.width << "x" << want.height;
  for (int y = 0; y < want.height; ++y)
    for (int x = 0; x < want.width; ++x)
      if (std::memcmp(got.at(x, y), want.at(x, y), 4) != 0) {
        auto px = [](const uint8_t* p) {
          // to_string takes the bytes as integers, so they print as numbers and not as characters.
          return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) +
                 "," + std::to_string(p[3]);
        };
        return ::testing::AssertionFailure()
               << "pixel (" << x << "," << y << ") is BGRA " << px(got.at(x, y)) << ", expected "
               << px(want.at(x, y));
      }
  return ::testing::AssertionSuccess();
}
