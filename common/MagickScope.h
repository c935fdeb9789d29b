// One call's bracket around the image library: holds the exception record
// and default settings and releases them in reverse order when the call ends,
// also when it ends by a script error. The library itself is set up by the
// first scope to open and torn down by the last to close, so scopes on
// several threads may overlap.
#pragma once

#include "common/ImageList.h"
#include "common/LibraryReason.h"
#include "common/MagickApi.h"

class MagickScope {
 public:
  MagickScope();
  ~MagickScope();
  MagickScope(const MagickScope&) = delete;
  MagickScope& operator=(const MagickScope&) = delete;

  ImageInfo* settings() const { return settings_; }
  ExceptionInfo* exception() { return exception_; }

  // Reads every image of the named file; empty when nothing could be read.
  // The name must fit the settings' filename field; callers check its length.
  ImageList Read(const char* name);
  // Why the last Read gave nothing.
  const LibraryReason& failure() const { return failure_; }

 private:
  ExceptionInfo* exception_ = nullptr;
  ImageInfo* settings_ = nullptr;
  LibraryReason failure_;
};
