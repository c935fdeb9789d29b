// What every source clip shares: an RGB32 description without audio, no
// field parity, and nothing to do for audio or cache hints.
#pragma once

#include "plugin/avisynth.h"

class SourceClip : public IClip {
 public:
  int GetVersion() override { return 2; }
  bool GetParity(int) override { return false; }
  void GetAudio(void*, int64_t, int64_t, IScriptEnvironment*) override {}
  void SetCacheHints(int, int) override {}
  const VideoInfo& GetVideoInfo() override { return vi; }

 protected:
  // A CS_BGR32 description of the given size, rate and length; every other
  // field stays zero: no audio, not field-based.
  static VideoInfo Describe(int width, int height, unsigned fps, int num_frames) {
    VideoInfo v;
    v.width = width;
    v.height = height;
    v.fps_numerator = fps;
    v.fps_denominator = 1;
    v.num_frames = num_frames;
    v.pixel_type = CS_BGR32;
    v.image_type &= ~IT_FIELDBASED;
    return v;
  }

  VideoInfo vi;
};
