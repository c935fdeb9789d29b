// trelreadanim: every image of a multi-image file, one frame each; with
// coalesce, each image composed on the animation's canvas, as a viewer
// shows it at that moment.
#pragma once

#include <sys/types.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "bridge/Coalescer.h"
#include "bridge/GifFile.h"
#include "bridge/SharedComposition.h"
#include "bridge/SlicedFile.h"
#include "common/FileIdentity.h"
#include "sources/PicSource.h"

class AnimSource : public PicSource {
 public:
  // pixel_type: CS_BGR32 or CS_BGR64. With orient, each image is turned
  // upright by its EXIF orientation first; the clip has the first image's
  // upright size.
  AnimSource(const char* name, bool coalesce, int pixel_type, IScriptEnvironment* env,
             bool orient = false);

 protected:
  PVideoFrame MakeFrame(int n, IScriptEnvironment* env) override;

 private:
  // Image k of the file (0 <= k), alone where the file allows it: by the
  // block walk for a GIF, by its slice for a file read from the start,
  // else as ReadImageAt reads it (from `opened` when given). n is the frame.
  Picked ReadImage(MagickScope& scope, int k, int n, const OpenedName* opened = nullptr);
  // Frame n composed on the canvas, from the kept canvas where it can.
  void Compose(MagickScope& scope, int n, VideoFrame& frame);
  // Composes images on `canvas` up to image `index`, for frame n: one more
  // when it holds the one before, else from the first. `ready` is image
  // `index` when it has been read already. A frame for which an image
  // cannot be read or composed is cleared, and said to be.
  void ComposeUpTo(Coalescer& canvas, MagickScope& scope, int index, int n,
                   std::optional<Picked> ready, VideoFrame& frame);
  // The same on the canvas shared with the other processes forked from the
  // one that made the clip; false when another process has gone past
  // image `index` (it is then composed here alone).
  bool ComposeShared(MagickScope& scope, int index, int n, VideoFrame& frame);
  // What tells whether a kept canvas still belongs to the file.
  std::optional<FileIdentity> Identity() const;

  bool coalesce_;
  // The file whose identity Identity() tells.
  std::string path_;
  OnceWarning partial_warning_;
  // Null when the file is not a GIF the walk understands.
  std::unique_ptr<GifFile> gif_;
  // Null when the file is not one read from the start whose images were
  // found to stand alone.
  std::unique_ptr<SlicedFile> slices_;
  std::mutex canvas_lock_;  // guards what follows
  Coalescer canvas_;
  unsigned canvas_generation_ = 0;
  std::optional<FileIdentity> canvas_file_;
  // The canvas forked workers share, and the process that made the clip,
  // which composes on its own.
  std::unique_ptr<SharedComposition> shared_;
  pid_t maker_ = 0;
  unsigned shared_generation_ = 0;
};

AVSValue CreateAnimSource(AVSValue args, void* user_data, IScriptEnvironment* env);
