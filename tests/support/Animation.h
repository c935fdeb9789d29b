// Multi-image test files made with the library directly: images with their
// place on a canvas, their disposal and alpha, written in any multi-image
// format; and the library's own reading of them, whole or coalesced, to
// compare against.
#pragma once

#include <string>
#include <vector>

#include "common/MagickApi.h"
#include "plugin/avisynth.h"
#include "tests/support/Picture.h"

struct AnimFrame {
  Picture picture;
  int x = 0, y = 0;
  DisposeType dispose = NoneDispose;
  bool alpha = false;
};

// Writes the images as one file; `path` may start with a format prefix.
// A canvas of 0 x 0 leaves the images' page size unset.
void WriteAnimation(const std::string& path, int width, int height,
                    const std::vector<AnimFrame>& frames, bool interlace = false);

// What a whole-file read by the library shows, image by image; with
// coalesce, the library's coalescing of that read.
std::vector<Picture> LibraryImages(const std::string& path, bool coalesce);

// Every frame forward, once more the last, backward, then skipping about
// and outside the clip on both sides.
std::vector<int> FrameOrder(int count);

// Asks the clip for each frame of `order` and expects image n of `images`
// (a negative n counting back), edge-extended to the clip's size, with the
// padding still `fill`; a frame outside the images all zero.
void ExpectFrames(IClip& clip, IScriptEnvironment* env, const std::vector<Picture>& images,
                  const std::vector<int>& order, uint8_t fill);
