// The parts of one frame request, timed apart: the per-call library scope,
// the pixel transfer into a frame against the library's own row export, and
// the label. The runner sets these beside the end-to-end figures to show
// where a frame's time goes.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bridge/PixelTransfer.h"
#include "common/MagickScope.h"
#include "host/ScriptEnvironment.h"
#include "label/DrawLabel.h"
#include "tests/support/FakeClip.h"

using namespace trel::host;

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// A picture to transfer: the first bench fixture when one is named, a
// plasma otherwise, so the micro figures run without the fixtures too.
Image* TestImage(MagickScope& scope) {
  const char* fixture = std::getenv("TREL_BENCH_PICTURE");
  std::string name = fixture ? fixture : "plasma:fractal";
  CloneString(&scope.settings()->size, "1280x720");
  std::snprintf(scope.settings()->filename, MaxTextExtent, "%s", name.c_str());
  return ReadImage(scope.settings(), scope.exception());
}

void BM_MagickScope(benchmark::State& state) {
  for (auto _ : state) {
    MagickScope scope;
    benchmark::DoNotOptimize(scope.settings());
  }
}
BENCHMARK(BM_MagickScope)->Unit(benchmark::kMicrosecond);

void BM_ReadPicture(benchmark::State& state) {
  const char* fixture = std::getenv("TREL_BENCH_PICTURE");
  if (!fixture) {
    state.SkipWithError("TREL_BENCH_PICTURE not set");
    return;
  }
  MagickScope scope;
  for (auto _ : state) {
    ImageList list = scope.Read(fixture);
    benchmark::DoNotOptimize(list.get());
  }
}
BENCHMARK(BM_ReadPicture)->Unit(benchmark::kMillisecond);

// Into an RGB32 frame, or an RGB64 one of twice the bytes.
void CopyInto(benchmark::State& state, int pixel_type) {
  MagickScope scope;
  ImageList image(TestImage(scope));
  ScriptEnvironment env;
  VideoInfo vi =
      Bgr32Info(static_cast<int>(image.get()->columns), static_cast<int>(image.get()->rows), 25);
  vi.pixel_type = pixel_type;
  PVideoFrame frame = env.NewVideoFrame(vi, 16);
  for (auto _ : state) {
    CopyImageToFrame(image.get(), *frame, vi.pixel_type, scope.exception());
    benchmark::ClobberMemory();
  }
}
void BM_CopyImageToFrame(benchmark::State& state) { CopyInto(state, CS_BGR32); }
void BM_CopyImageToFrame64(benchmark::State& state) { CopyInto(state, CS_BGR64); }
BENCHMARK(BM_CopyImageToFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyImageToFrame64)->Unit(benchmark::kMicrosecond);

void BM_ExportRows(benchmark::State& state) {
  MagickScope scope;
  ImageList image(TestImage(scope));
  const size_t w = image.get()->columns, h = image.get()->rows;
  std::vector<unsigned char> buffer(w * h * 4);
  for (auto _ : state) {
    for (size_t y = 0; y < h; ++y)
      ExportImagePixels(image.get(), 0, static_cast<ssize_t>(y), w, 1, "BGRA", CharPixel,
                        buffer.data() + y * w * 4, scope.exception());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ExportRows)->Unit(benchmark::kMicrosecond);

void BM_DrawLabel(benchmark::State& state) {
  ScriptEnvironment env;
  const VideoInfo vi = Bgr32Info(kWidth, kHeight, 25);
  PVideoFrame frame = env.NewVideoFrame(vi, 16);
  for (auto _ : state) {
    DrawLabel(vi, *frame, frame->GetWritePtr(), 0, 0, "f0000.png");
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DrawLabel)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
