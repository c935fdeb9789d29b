// A clip that needs no picture: frames of its size filled by the host.
#pragma once

#include "tests/support/FakeClip.h"

class BlankClip : public FakeClip {
 public:
  BlankClip(int width, int height) : FakeClip(Bgr32Info(width, height, 10)) {}
  PVideoFrame GetFrame(int, IScriptEnvironment* env) override {
    return env->NewVideoFrame(vi_, 16);
  }
};
