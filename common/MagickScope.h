// One call's bracket around the image library: holds the library, an
// exception record and default settings, and releases them in reverse order
// when the call ends, also when it ends by a script error. Scopes on several
// threads may overlap (see MagickLibrary).
#pragma once

#include <cstddef>
#include <optional>

#include "common/ImageList.h"
#include "common/LibraryReason.h"
#include "common/MagickApi.h"
#include "common/MagickLibrary.h"
#include "common/MagickOwners.h"
#include "common/OpenedName.h"

class MagickScope {
 public:
  MagickScope();
  MagickScope(const MagickScope&) = delete;
  MagickScope& operator=(const MagickScope&) = delete;

  ImageInfo* settings() const { return settings_.get(); }
  ExceptionInfo* exception() { return exception_.get(); }

  // Reads every image of the named file; empty when nothing could be read
  // (also for a name too long for the settings' filename field).
  ImageList Read(const char* name);
  // The same through the gate already opened for `name`, whose descriptor
  // the library then reads.
  ImageList Read(const OpenedName& opened, const char* name);
  // Reads the images of a file held in memory, in the given format.
  ImageList ReadBlob(const void* data, size_t size, const char* magick);
  // With upright set, every image read is turned upright by its EXIF
  // orientation before anything else sees it.
  void set_upright(bool upright) { upright_ = upright; }
  // Why the last Read gave nothing. A read that the library reports as an
  // error gives nothing, even where the library gave an image.
  const LibraryReason& failure() const { return failure_; }
  // What the library warned of in the last read that gave images.
  const std::optional<LibraryReason>& warning() const { return warning_; }

 private:
  // Whether the name may be read at all; if not, failure() says why.
  bool Admits(const char* name);
  // Why no read may be made at all, if so.
  std::optional<LibraryReason> Refusal() const;
  // The list a read gave, with why it gave nothing, in red, green and blue.
  ImageList Decoded(Image* read);

  // First, so that it is let go last.
  MagickLibrary library_;
  ExceptionRecord exception_;
  Settings settings_;
  LibraryReason failure_;
  std::optional<LibraryReason> warning_;
  bool upright_ = false;
};
