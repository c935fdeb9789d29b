// A clip that needs no picture: frames of its size filled by the host.
#pragma once

#include "plugin/avisynth.h"

class FakeClip : public IClip {
 public:
  FakeClip(int width, int height) {
    vi_.width = width;
    vi_.height = height;
    vi_.fps_numerator = 10;
    vi_.fps_denominator = 1;
    vi_.num_frames = 1;
    vi_.pixel_type = CS_BGR32;
  }
  int GetVersion() override { return 2; }
  PVideoFrame GetFrame(int, IScriptEnvironment* env) override { return env->NewVideoFrame(vi_, 16); }
  bool GetParity(int) override { return false; }
  void GetAudio(void*, int64_t, int64_t, IScriptEnvironment*) override {}
  void SetCacheHints(int, int) override {}
  const VideoInfo& GetVideoInfo() override { return vi_; }

 private:
  VideoInfo vi_;
};
