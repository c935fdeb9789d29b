// trelreadpic: the first image of a picture file as a one-frame clip.
#pragma once

#include "common/ImageList.h"
#include "sources/SourceClip.h"

class PicSource : public SourceClip {
 public:
  PicSource(const char* name, IScriptEnvironment* env);

 protected:
  PVideoFrame MakeFrame(int n, IScriptEnvironment* env) override;
  // function names the script function in errors.
  PicSource(const char* name, const char* function, bool every_image, IScriptEnvironment* env);
  // Index in the file of the image frame n shows; negative counts back
  // from the last image.
  virtual int ImageIndex(int n) const;

 private:
  char name_[256];
};

AVSValue CreatePicSource(AVSValue args, void* user_data, IScriptEnvironment* env);
