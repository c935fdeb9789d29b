// trelreadanim: every image of a multi-image file, one frame each.
#pragma once

#include "sources/PicSource.h"

class AnimSource : public PicSource {
 public:
  AnimSource(const char* name, IScriptEnvironment* env);

 protected:
  int ImageIndex(int n) const override { return n; }
};

AVSValue CreateAnimSource(AVSValue args, void* user_data, IScriptEnvironment* env);
