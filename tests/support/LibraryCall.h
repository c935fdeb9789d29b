// The image library's bracket for one helper call, set up and torn down as
// the plug-in does for each of its calls, so that helper and plug-in calls
// never overlap.
#pragma once

#include <string>

#include <magick/MagickCore.h>

#include "tests/support/Picture.h"

class LibraryCall {
 public:
  LibraryCall();
  ~LibraryCall();
  LibraryCall(const LibraryCall&) = delete;
  LibraryCall& operator=(const LibraryCall&) = delete;

  // Reads `name` into `images`; null when the library reads nothing.
  Image* TryRead(const std::string& name);
  // As TryRead, but nothing read is an error.
  Image* Read(const std::string& name);
  // Writes `images` (the first image alone) as `name`, which may start with
  // a format prefix.
  void Write(const std::string& name);
  // The image exported as 8-bit BGRA; A = 255 without alpha.
  Picture Export(const Image* image);

  ExceptionInfo* exception = nullptr;
  ImageInfo* info = nullptr;
  // Owned: destroyed with the call.
  Image* images = nullptr;
};
