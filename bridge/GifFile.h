// A GIF file read image by image through its block walk: counting its
// images decodes none, and image k is handed to the library alone. Only
// plain names of regular .gif files take this road; anything else, and any
// file the walk does not understand, is read the library's usual way.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "bridge/GifWalk.h"
#include "common/FileIdentity.h"
#include "common/ImageList.h"
#include "common/MagickScope.h"

class GifFile {
 public:
  // Null when the walk does not apply to the name or the file, or the
  // library cannot read its first image alone; otherwise `first` holds it.
  static std::unique_ptr<GifFile> Open(const char* name, MagickScope& scope, ImageList& first);

  // Images at the last walk.
  int count() const;
  // Whether some image is smaller than the screen or off its origin.
  bool partial() const;
  // Changes whenever the file is walked anew because it changed.
  unsigned generation() const;

  // Image k of the file as a one-image list (a negative k counts back from
  // the last), empty when the library cannot read it or the file has no
  // image k. Nothing when the file has changed into one the walk does not
  // understand: read it the usual way.
  std::optional<ImageList> Read(MagickScope& scope, int k);

 private:
  explicit GifFile(std::string name) : name_(std::move(name)) {}

  std::string name_;
  mutable std::mutex lock_;  // guards what follows
  FileIdentity identity_;
  GifWalk walk_;
  unsigned generation_ = 0;
};
