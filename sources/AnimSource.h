// trelreadanim: every image of a multi-image file, one frame each.
#pragma once

#include "sources/PicSource.h"

class AnimSource : public PicSource {
 public:
  AnimSource(const char* name, IScriptEnvironment* env);

 protected:
  // Image n counting from 0; negative n counts back from the last image.
  Image* ImageFor(const ImageList& list, int n) const override;
};

AVSValue CreateAnimSource(AVSValue args, void* user_data, IScriptEnvironment* env);
