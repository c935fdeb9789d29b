// PNG and JPEG files, which nearly every sequence is made of, decoded
// straight by their codec libraries into the frame: no image library call,
// none of its locks (its PNG coder takes a process-wide one), and no 16-bit
// pixel cache between the codec and the frame. The frames equal the
// library's read and CopyImageToFrame byte for byte; whatever the codecs
// would not decode exactly so is left to the library, which stays the
// reference.
#pragma once

#include "common/OpenedName.h"
#include "plugin/avisynth.h"

class DirectRead {
 public:
  // Reads TREL_NO_DIRECT_READ: set to anything but empty or "0" when a clip
  // is made, every read of that clip goes to the library.
  DirectRead();

  // Decodes the file `name` names, as the gate opened it, into a frame of a
  // clip of `pixel_type`, at the frame's size. Called inside a MagickScope,
  // for the security policy. False, with the frame's bytes undefined, when
  // the library must read it: a clip other than RGB32, a name the library
  // would read otherwise than as a plain path (a format prefix, an image
  // selection), a name the gate refuses, a file that is not a PNG named .png
  // or a JPEG named .jpg, .jpeg or .jpe, one that the security policy or the
  // library's bounds concern, and anything the codec decoders decline.
  // With `upright` (the clip turns pictures by their EXIF orientation), a
  // JPEG with an Exif block goes to the library too.
  bool Decode(const char* name, const OpenedName& opened, int pixel_type, bool upright,
              VideoFrame& frame) const;

 private:
  bool enabled_;
};
