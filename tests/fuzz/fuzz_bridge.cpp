// The bridge's transfers over random image and frame sizes and pitches: an
// image made by the library goes into a frame (CopyImageToFrame), back into
// a new image (ImportFrame) and out into a frame of another size
// (CopyImageToFrame again). Each frame must show the edge rule worked out here, and no
// byte outside a picture may change.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bridge/PixelTransfer.h"
#include "common/MagickScope.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/fuzz/GuardedFrame.h"

namespace {

struct Pixels {
  int w, h;
  std::vector<uint8_t> bgra;  // top row first
  const uint8_t* at(int x, int y) const { return &bgra[(static_cast<size_t>(y) * w + x) * 4]; }
};

// Frame memory row k shows picture row h - 1 - k; past the image's edge its
// last column, bottom row or corner pixel repeats.
void ExpectEdgeRule(const Pixels& src, const VideoFrame& f, bool alpha, uint8_t fixed_alpha) {
  const int w = f.GetRowSize() / 4, h = f.GetHeight();
  for (int k = 0; k < h; ++k)
    for (int x = 0; x < w; ++x) {
      const int sy = std::min(h - 1 - k, src.h - 1), sx = std::min(x, src.w - 1);
      const uint8_t* want = src.at(sx, sy);
      const uint8_t* got = f.GetReadPtr() + static_cast<size_t>(k) * f.GetPitch() + x * 4;
      if (got[0] != want[0] || got[1] != want[1] || got[2] != want[2]) std::abort();
      if (got[3] != (alpha ? want[3] : fixed_alpha)) std::abort();
    }
}

Pixels FramePicture(const VideoFrame& f) {
  Pixels p{f.GetRowSize() / 4, f.GetHeight(), {}};
  p.bgra.resize(static_cast<size_t>(p.w) * p.h * 4);
  for (int y = 0; y < p.h; ++y)
    std::copy_n(f.GetReadPtr() + static_cast<size_t>(p.h - 1 - y) * f.GetPitch(), p.w * 4,
                &p.bgra[static_cast<size_t>(y) * p.w * 4]);
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  Pixels src{in.Range(1, 24), in.Range(1, 24), {}};
  const bool matte = in.Byte() % 2;
  uint32_t s = in.U32();
  src.bgra.resize(static_cast<size_t>(src.w) * src.h * 4);
  for (uint8_t& b : src.bgra) b = static_cast<uint8_t>((s = s * 1664525u + 1013904223u) >> 24);

  MagickScope scope;
  ImageList image(
      ConstituteImage(src.w, src.h, "BGRA", CharPixel, src.bgra.data(), scope.exception()));
  if (!image) std::abort();
  if (!matte) image.get()->matte = MagickFalse;

  GuardedFrame copied(in.Range(1, 32), in.Range(1, 32), in.Range(0, 40));
  CopyImageToFrame(image.get(), *copied, CS_BGR32, scope.exception());
  copied.CheckGuards();
  // Opacity is read only where the image declares alpha; A = 255 elsewhere.
  ExpectEdgeRule(src, *copied, matte, 255);

  ImageList loaded;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  loaded.ref() = AllocateImage(scope.settings());
#pragma GCC diagnostic pop
  ImportFrame(*copied, CS_BGR32, loaded.get());
  copied.CheckGuards();
  const Pixels middle = FramePicture(*copied);
  if (loaded.get()->columns != static_cast<size_t>(middle.w) ||
      loaded.get()->rows != static_cast<size_t>(middle.h))
    std::abort();
  if (in.Byte() % 2) loaded.get()->matte = MagickFalse;

  GuardedFrame exported(in.Range(1, 32), in.Range(1, 32), in.Range(0, 40));
  CopyImageToFrame(loaded.get(), *exported, CS_BGR32, scope.exception());
  exported.CheckGuards();
  ExpectEdgeRule(middle, *exported, loaded.get()->matte, 255);
  return 0;
}
