// trelreadpic: the first image of a picture file as a one-frame clip.
#pragma once

#include <atomic>

#include "bridge/DirectRead.h"
#include "common/ImageList.h"
#include "common/MagickScope.h"
#include "common/OpenedName.h"
#include "sources/SourceClip.h"

class PicSource : public SourceClip {
 public:
  // pixel_type: CS_BGR32 or CS_BGR64. With orient, the picture is turned
  // upright by its EXIF orientation first, and the clip has the upright size.
  PicSource(const char* name, int pixel_type, IScriptEnvironment* env, bool orient = false);

 protected:
  PVideoFrame MakeFrame(int n, IScriptEnvironment* env) override;
  // Stores the name only; function names the script function in errors.
  PicSource(const char* name, const char* function, bool orient, IScriptEnvironment* env);
  const char* name() const { return name_; }
  bool orient() const { return orient_; }
  // "Couldn't open picture!!" with the name and the library's reason.
  [[noreturn]] void ThrowUnreadable(const LibraryReason& why, IScriptEnvironment* env) const;

  // Image `index` of the file (a negative index counts back from the last)
  // and the list that holds it, read up to it where the coder allows. Where
  // that read fails, or gives an image without pixels, the whole file is
  // read, and from then on the clip reads this file whole. `read` is false when nothing could be
  // read, with the reason in `why`; true with a null image when the file has no such image. A
  // warning of the library is said once per clip, for frame n. `opened` is
  // the file as the gate opened it for this frame, when it has been.
  struct Picked {
    ImageList list;
    const Image* image = nullptr;
    bool read = false;
    LibraryReason why;
  };
  Picked ReadImageAt(MagickScope& scope, int index, int n, const OpenedName* opened = nullptr);
  // The library's warning on the last read, said once per clip.
  void NoteWarning(const MagickScope& scope, int n) {
    if (scope.warning()) NoteLibraryWarning(n, name_, *scope.warning());
  }

  // The file, as the gate opened it, as a PNG or JPEG straight from its
  // codec, where it allows that; called inside a scope.
  bool DecodeDirect(const OpenedName& opened, VideoFrame& frame) const;

 private:
  DirectRead direct_;
  char name_[256];
  std::atomic<bool> whole_{false};
  bool orient_;
};

AVSValue CreatePicSource(AVSValue args, void* user_data, IScriptEnvironment* env);
