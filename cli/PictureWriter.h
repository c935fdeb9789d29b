// Writes RGB32 frames as picture files through the image library, in the
// format the file name's extension names, alpha kept where the format has
// it. A file appears under its name only once it is complete.
#pragma once

#include <string>

#include "plugin/avisynth.h"

class PictureWriter {
 public:
  // The library's name for the format of path ("PNG"); raises UsageError
  // when the extension is missing or names nothing the library can write.
  static std::string FormatOf(const std::string& path);

  // Raises std::runtime_error if the picture cannot be made or written;
  // nothing is left behind then.
  static void Write(const VideoFrame& frame, const std::string& path);
};
