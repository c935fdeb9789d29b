// 16-bit test pictures for RGB64 clips: made, written and read with the
// image library directly, so that expectations never come from the code
// under test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/MagickApi.h"
#include "plugin/avisynth.h"
#include "tests/support/Picture.h"

// 16-bit B, G, R, A samples, top row first, no padding.
struct DeepPicture {
  int width = 0;
  int height = 0;
  std::vector<uint16_t> bgra;

  uint16_t* at(int x, int y) { return &bgra[(static_cast<size_t>(y) * width + x) * 4]; }
  const uint16_t* at(int x, int y) const { return &bgra[(static_cast<size_t>(y) * width + x) * 4]; }
};

// The library's own 16-bit export (ShortPixel, "BGRA") of an image; A =
// 65535 for an image without alpha.
DeepPicture ExportDeep(const Image* image, ExceptionInfo* exception);
// The same of image `index` of a file as the library reads it.
DeepPicture ReadDeepWithLibrary(const std::string& name, int index = 0);

// Detail in every sample, low bytes included; differs from seed to seed.
DeepPicture DeepPattern(int width, int height, int seed, bool with_alpha);
// Writes with 16-bit samples in the format the name gives (a prefix such as
// "PNG64:" may pick the variant); grey keeps the green sample alone.
void WriteDeep(const std::string& path, const DeepPicture& p, bool with_alpha, bool grey = false);

// Every 8-bit sample x 257: how the library holds an 8-bit file.
DeepPicture Widened(const Picture& p);

// A CS_BGR64 frame's samples with the bottom-up layout undone and the
// padding dropped; and the same of trel raw's bgra64le bytes.
DeepPicture DeepFromFrame(const VideoFrame& frame);
DeepPicture DeepFromRaw(const std::string& bytes, int width, int height);

// Same size and same samples; on failure names the first differing pixel.
::testing::AssertionResult SameSamples(const DeepPicture& got, const DeepPicture& want);
