// trelreadanim: every image of a multi-image file, one frame each; with
// coalesce, each image composed on the animation's canvas, as a viewer
// shows it at that moment.
#pragma once

#include <memory>
#include <mutex>

#include "bridge/Coalescer.h"
#include "bridge/GifFile.h"
#include "sources/PicSource.h"

class AnimSource : public PicSource {
 public:
  AnimSource(const char* name, bool coalesce, IScriptEnvironment* env);

 protected:
  PVideoFrame MakeFrame(int n, IScriptEnvironment* env) override;

 private:
  // Image n alone by the block walk, or nothing where the walk does not
  // apply.
  std::optional<ImageList> ReadByWalk(MagickScope& scope, int n);
  // Frame n composed on the canvas, by the walk and the kept canvas.
  bool ComposeByWalk(MagickScope& scope, int n, VideoFrame& frame);

  bool coalesce_;
  // Null when the file is not a GIF the walk understands.
  std::unique_ptr<GifFile> gif_;
  std::mutex canvas_lock_;  // guards what follows
  Coalescer canvas_;
  unsigned canvas_generation_ = 0;
};

AVSValue CreateAnimSource(AVSValue args, void* user_data, IScriptEnvironment* env);
