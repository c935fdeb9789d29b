#include "sources/PicSource.h"

#include <cstring>
#include <string>

#include "bridge/PixelTransfer.h"
#include "common/MagickScope.h"

PicSource::PicSource(const char* name, int pixel_type, IScriptEnvironment* env)
    : PicSource(name, "trelreadpic", env) {
  MagickScope scope;
  const ImageList list = ReadUpTo(scope, name_, 0);
  if (!list) ThrowUnreadable(scope, env);
  const Image* first = list.get();
  vi = Describe(static_cast<int>(first->columns), static_cast<int>(first->rows), 10, 1, pixel_type);
}

PicSource::PicSource(const char* name, const char* function, IScriptEnvironment* env)
    : SourceClip(function) {
  // A shortened name could open another file, so a long one is refused.
  const size_t len = std::strlen(name);
  if (len >= sizeof name_)
    env->ThrowError("%s: filename is longer than %d characters", function,
                    static_cast<int>(sizeof name_ - 1));
  std::memcpy(name_, name, len + 1);
}

void PicSource::ThrowUnreadable(const MagickScope& scope, IScriptEnvironment* env) const {
  // The fixed text comes first, whole, since callers match it.
  const std::string message =
      "Couldn't open picture!! \"" + std::string(name_) + "\": " + scope.failure().Line();
  env->ThrowError("%s", message.c_str());
  // ThrowError raises; the compiler cannot know that of a virtual call.
  throw AvisynthError("Couldn't open picture!!");
}

// Reads the file, stopping after image `index` where the coder can (its
// scene selection), so that an early frame of a long animation does not
// decode the rest. The selection is trusted only when it yields the same
// list prefix a whole read gives; otherwise the whole file is read.
ImageList PicSource::ReadUpTo(MagickScope& scope, const char* name, int index) {
  if (index >= 0) {
    ImageInfo* settings = scope.settings();
    settings->scene = static_cast<size_t>(index);
    settings->number_scenes = 1;
    ImageList list = scope.Read(name);
    settings->scene = 0;
    settings->number_scenes = 0;
    if (!list) return list;
    const Image* wanted = list.at(index);
    if (wanted && wanted->scene == static_cast<size_t>(index)) return list;
    // The whole file was read and is shorter than index + 1 images.
    const Image* last = list.at(-1);
    if (!wanted && last->scene + 1 == list.size()) return list;
  }
  return scope.Read(name);
}

PVideoFrame PicSource::MakeFrame(int n, IScriptEnvironment* env) {
  PVideoFrame frame = env->NewVideoFrame(vi, 16);
  MagickScope scope;
  const ImageList list = ReadUpTo(scope, name_, 0);
  if (!list) NoteUnreadable(n, name_, scope.failure());
  if (const Image* image = list.at(0))
    CopyImageToFrame(image, *frame, vi.pixel_type, scope.exception());
  else
    ClearFrame(*frame);
  return frame;
}

AVSValue CreatePicSource(AVSValue args, void*, IScriptEnvironment* env) {
  const int pixel_type = SourceClip::PixelType(args[1], "trelreadpic", env);
  return new PicSource(args[0].AsString("magick:rose"), pixel_type, env);
}
