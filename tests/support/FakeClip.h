// Clips the tests make up. The parts of a clip no test looks at are done
// once here; a subclass gives its frames.
#pragma once

#include "plugin/avisynth.h"

// A CS_BGR32 description: width x height, `frames` frames at fps / 1.
inline VideoInfo Bgr32Info(int width, int height, unsigned fps, int frames = 1) {
  VideoInfo vi;
  vi.width = width;
  vi.height = height;
  vi.fps_numerator = fps;
  vi.fps_denominator = 1;
  vi.num_frames = frames;
  vi.pixel_type = CS_BGR32;
  return vi;
}

class FakeClip : public IClip {
 public:
  FakeClip() = default;
  explicit FakeClip(const VideoInfo& vi) : vi_(vi) {}

  int GetVersion() override { return 2; }
  bool GetParity(int) override { return false; }
  void GetAudio(void*, int64_t, int64_t, IScriptEnvironment*) override {}
  int SetCacheHints(int, int) override { return 0; }
  const VideoInfo& GetVideoInfo() override { return vi_; }

 protected:
  VideoInfo vi_;
};
