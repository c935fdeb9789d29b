#include "sources/PicSource.h"

#include <cstring>
#include <string>

#include "bridge/PixelTransfer.h"
#include "common/MagickScope.h"

PicSource::PicSource(const char* name, int pixel_type, IScriptEnvironment* env, bool orient)
    : PicSource(name, "trelreadpic", orient, env) {
  MagickScope scope;
  scope.set_upright(orient_);
  const Picked first = ReadImageAt(scope, 0, -1);
  if (!first.image) ThrowUnreadable(first.why, env);
  vi = Describe(static_cast<int>(first.image->columns), static_cast<int>(first.image->rows), 10, 1,
                pixel_type);
}

PicSource::PicSource(const char* name, const char* function, bool orient, IScriptEnvironment* env)
    : SourceClip(function), orient_(orient) {
  reading_ = orient ? kReadingOrient : 0;
  // A shortened name could open another file, so a long one is refused.
  const size_t len = std::strlen(name);
  if (len >= sizeof name_)
    env->ThrowError("%s: filename is longer than %d characters", function,
                    static_cast<int>(sizeof name_ - 1));
  std::memcpy(name_, name, len + 1);
}

void PicSource::ThrowUnreadable(const LibraryReason& why, IScriptEnvironment* env) const {
  // The fixed text comes first, whole, since callers match it.
  const std::string message =
      "Couldn't open picture!! \"" + std::string(name_) + "\": " + why.Line();
  env->ThrowError("%s", message.c_str());
  // ThrowError raises; the compiler cannot know that of a virtual call.
  throw AvisynthError("Couldn't open picture!!");
}

namespace {

bool HasPixels(const Image* image) { return image && image->columns != 0 && image->rows != 0; }

}  // namespace

// Image `index` is read by the coder's scene selection where it can, so
// that an early frame of a long animation does not decode the rest (and a
// TIFF page comes without decoding the pages before it). The selection is
// trusted only when it gives image `index` with its own number and pixels,
// or a whole list shorter than that; otherwise the whole file is read.
PicSource::Picked PicSource::ReadImageAt(MagickScope& scope, int index, int n,
                                         const OpenedName* opened) {
  // What the gate opened already for this frame is read again, not reopened.
  auto read = [&] { return opened ? scope.Read(*opened, name_) : scope.Read(name_); };
  Picked p;
  if (index >= 0 && !whole_.load(std::memory_order_relaxed)) {
    ImageInfo* settings = scope.settings();
    settings->scene = static_cast<size_t>(index);
    settings->number_scenes = 1;
    p.list = read();
    settings->scene = 0;
    settings->number_scenes = 0;
    p.image = p.list.at(index);
    const Image* last = p.list.at(-1);
    if (p.image ? p.image->scene == static_cast<size_t>(index) && HasPixels(p.image)
                : last && last->scene + 1 == p.list.size()) {
      p.read = true;
      NoteWarning(scope, n);
      return p;
    }
  }
  // Some files read whole but not image by image: the whole read then
  // serves this clip's frames from now on, rather than two reads a frame.
  p.list = read();
  p.image = p.list.at(index);
  if (!p.list) {
    p.why = scope.failure();
    return p;
  }
  NoteWarning(scope, n);
  if (p.image && !HasPixels(p.image)) {
    p.list = ImageList();
    p.image = nullptr;
    p.why = LibraryReason("image " + std::to_string(index) + " has no pixels", "");
    return p;
  }
  if (index >= 0 && p.image) whole_.store(true, std::memory_order_relaxed);
  p.read = true;
  return p;
}

bool PicSource::DecodeDirect(const OpenedName& opened, VideoFrame& frame) const {
  return direct_.Decode(name_, opened, vi.pixel_type, orient_, frame);
}

PVideoFrame PicSource::MakeFrame(int n, IScriptEnvironment* env) {
  PVideoFrame frame = env->NewVideoFrame(vi, 16);
  MagickScope scope;
  scope.set_upright(orient_);
  const OpenedName opened(name_);
  if (DecodeDirect(opened, *frame)) return frame;
  const Picked first = ReadImageAt(scope, 0, n, &opened);
  if (!first.image) NoteUnreadable(n, name_, first.why);
  if (const Image* image = first.image)
    CopyImageToFrame(image, *frame, vi.pixel_type, scope.exception());
  else
    ClearFrame(*frame);
  return frame;
}

AVSValue CreatePicSource(AVSValue args, void*, IScriptEnvironment* env) {
  const int pixel_type = SourceClip::PixelType(args[1], "trelreadpic", env);
  const bool orient = args.ArraySize() > 2 && args[2].AsBool(false);
  return new PicSource(args[0].AsString("magick:rose"), pixel_type, env, orient);
}
