// The image library for one helper call, inside the same counted bracket
// the plug-in's calls use, so that helper and plug-in calls may nest or run
// side by side.
#pragma once

#include <string>

#include "common/ImageList.h"
#include "common/MagickScope.h"
#include "tests/support/Picture.h"

class LibraryCall {
 public:
  LibraryCall();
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

 private:
  MagickScope scope_;

 public:
  // The scope's records, valid for the call's length.
  ExceptionInfo* const exception;
  ImageInfo* const info;
  ImageList images;
};
