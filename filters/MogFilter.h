// trelmog: ImageMagick command-line options applied to every frame.
#pragma once

#include "plugin/Boundary.h"
#include "plugin/avisynth.h"

class MogFilter : public GenericVideoFilter {
 public:
  // Words longer than 19 characters are refused, never shortened.
  MogFilter(PClip child, const char* argva, const char* argvb, const char* argvc,
            const char* argvd, IScriptEnvironment* env);

  PVideoFrame GetFrame(int n, IScriptEnvironment* env) override {
    return CrossBoundary(env, "trelmog", [&] { return MakeFrame(n, env); });
  }

 private:
  PVideoFrame MakeFrame(int n, IScriptEnvironment* env);

  char argva_[20];
  char argvb_[20];
  char argvc_[20];
  char argvd_[20];
};

AVSValue CreateMogFilter(AVSValue args, void* user_data, IScriptEnvironment* env);
