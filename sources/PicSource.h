// trelreadpic: the first image of a picture file as a one-frame clip.
#pragma once

#include "common/ImageList.h"
#include "common/MagickScope.h"
#include "sources/SourceClip.h"

class PicSource : public SourceClip {
 public:
  // pixel_type: CS_BGR32 or CS_BGR64.
  PicSource(const char* name, int pixel_type, IScriptEnvironment* env);

 protected:
  PVideoFrame MakeFrame(int n, IScriptEnvironment* env) override;
  // Stores the name only; function names the script function in errors.
  PicSource(const char* name, const char* function, IScriptEnvironment* env);
  const char* name() const { return name_; }
  // "Couldn't open picture!!" with the name and the library's reason.
  [[noreturn]] void ThrowUnreadable(const MagickScope& scope, IScriptEnvironment* env) const;

  // Reads the file up to image `index` where the coder allows it, else
  // whole; a negative index reads the whole file.
  static ImageList ReadUpTo(MagickScope& scope, const char* name, int index);

 private:
  char name_[256];
};

AVSValue CreatePicSource(AVSValue args, void* user_data, IScriptEnvironment* env);
