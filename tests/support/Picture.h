// Test pictures: made, written and read with the image library directly,
// so that expectations never come from the code under test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "plugin/avisynth.h"

// 8-bit B, G, R, A pixels, top row first, no padding.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bgra;

  uint8_t* at(int x, int y) { return &bgra[(static_cast<size_t>(y) * width + x) * 4]; }
  const uint8_t* at(int x, int y) const { return &bgra[(static_cast<size_t>(y) * width + x) * 4]; }
};

// The library's own read of image `index` of a file, exported as 8-bit BGRA.
// Images without alpha give A = 255.
Picture ReadWithLibrary(const std::string& name, int index = 0);
size_t CountImages(const std::string& name);
// The library's own Lanczos resize of a file's first image, exported as
// ReadWithLibrary exports.
Picture ResizedWithLibrary(const std::string& name, int width, int height);

// Writes in the format the extension names.
void WritePicture(const std::string& path, const Picture& p, bool with_alpha = true);
// Writes several pictures as one multi-image file (gif, tif).
void WriteImages(const std::string& path, const std::vector<Picture>& images,
                 bool with_alpha = true);

// Deterministic detail: differs from pixel to pixel and from seed to seed.
Picture Pattern(int width, int height, int seed, bool with_alpha = false);
Picture Solid(int width, int height, uint8_t b, uint8_t g, uint8_t r, uint8_t a = 255);

// The pixels as trel raw writes a frame: top row first, B, G, R, A.
std::string RawBytes(const Picture& p);

// The frame's pixels with the bottom-up layout undone and the padding dropped.
Picture FromFrame(const VideoFrame& frame);
