// The bridge's transfers over random image and frame sizes and pitches, in
// RGB32 and RGB64 frames: an image made by the library goes into a frame
// (CopyImageToFrame), back into a new image (ImportFrame) and out into a
// frame of another size (CopyImageToFrame again). Each frame must show the
// edge rule worked out here, and no byte outside a picture may change.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bridge/PixelTransfer.h"
#include "common/MagickScope.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/fuzz/GuardedFrame.h"

namespace {

// Samples of the frame's width (8 or 16 bits), top row first.
template <class Sample>
struct Pixels {
  int w, h;
  std::vector<Sample> bgra;
  const Sample* at(int x, int y) const { return &bgra[(static_cast<size_t>(y) * w + x) * 4]; }
};

template <class Sample>
Sample At(const VideoFrame& f, int k, int i) {
  Sample v;
  std::memcpy(&v, f.GetReadPtr() + static_cast<size_t>(k) * f.GetPitch() + i * sizeof v, sizeof v);
  return v;
}

// Frame memory row k shows picture row h - 1 - k; past the image's edge its
// last column, bottom row or corner pixel repeats. Without alpha, A is full.
template <class Sample>
void ExpectEdgeRule(const Pixels<Sample>& src, const VideoFrame& f, bool alpha) {
  const int w = f.GetRowSize() / static_cast<int>(4 * sizeof(Sample)), h = f.GetHeight();
  for (int k = 0; k < h; ++k)
    for (int x = 0; x < w; ++x) {
      const int sy = std::min(h - 1 - k, src.h - 1), sx = std::min(x, src.w - 1);
      const Sample* want = src.at(sx, sy);
      for (int c = 0; c < 3; ++c)
        if (At<Sample>(f, k, x * 4 + c) != want[c]) std::abort();
      const Sample a = alpha ? want[3] : static_cast<Sample>(~Sample{0});
      if (At<Sample>(f, k, x * 4 + 3) != a) std::abort();
    }
}

template <class Sample>
Pixels<Sample> FramePicture(const VideoFrame& f) {
  Pixels<Sample> p{f.GetRowSize() / static_cast<int>(4 * sizeof(Sample)), f.GetHeight(), {}};
  p.bgra.resize(static_cast<size_t>(p.w) * p.h * 4);
  for (int y = 0; y < p.h; ++y)
    std::memcpy(&p.bgra[static_cast<size_t>(y) * p.w * 4],
                f.GetReadPtr() + static_cast<size_t>(p.h - 1 - y) * f.GetPitch(),
                static_cast<size_t>(f.GetRowSize()));
  return p;
}

template <class Sample>
void Run(FuzzInput& in) {
  constexpr bool kDeep = sizeof(Sample) == 2;
  constexpr int kType = kDeep ? CS_BGR64 : CS_BGR32;
  constexpr int kBytes = 4 * sizeof(Sample);
  Pixels<Sample> src{in.Range(1, 24), in.Range(1, 24), {}};
  const bool matte = in.Byte() % 2;
  uint32_t s = in.U32();
  src.bgra.resize(static_cast<size_t>(src.w) * src.h * 4);
  for (Sample& b : src.bgra)
    b = static_cast<Sample>((s = s * 1664525u + 1013904223u) >> (32 - 8 * sizeof(Sample)));

  MagickScope scope;
  ImageList image(ConstituteImage(src.w, src.h, "BGRA", kDeep ? ShortPixel : CharPixel,
                                  src.bgra.data(), scope.exception()));
  if (!image) std::abort();
  if (!matte) image.get()->matte = MagickFalse;

  GuardedFrame copied(in.Range(1, 32), in.Range(1, 32), in.Range(0, 40), kBytes);
  CopyImageToFrame(image.get(), *copied, kType, scope.exception());
  copied.CheckGuards();
  // Opacity is read only where the image declares alpha; A is full
  // elsewhere.
  ExpectEdgeRule(src, *copied, matte);

  ImageList loaded;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  loaded.ref() = AllocateImage(scope.settings());
#pragma GCC diagnostic pop
  ImportFrame(*copied, kType, loaded.get());
  copied.CheckGuards();
  const Pixels<Sample> middle = FramePicture<Sample>(*copied);
  if (loaded.get()->columns != static_cast<size_t>(middle.w) ||
      loaded.get()->rows != static_cast<size_t>(middle.h))
    std::abort();
  if (in.Byte() % 2) loaded.get()->matte = MagickFalse;

  GuardedFrame exported(in.Range(1, 32), in.Range(1, 32), in.Range(0, 40), kBytes);
  CopyImageToFrame(loaded.get(), *exported, kType, scope.exception());
  exported.CheckGuards();
  ExpectEdgeRule(middle, *exported, loaded.get()->matte);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  // The last byte picks the frames' pixel type, so that the seeds keep
  // their meaning for RGB32.
  const bool deep = size > 0 && data[size - 1] % 2;
  if (deep)
    Run<uint16_t>(in);
  else
    Run<uint8_t>(in);
  return 0;
}
