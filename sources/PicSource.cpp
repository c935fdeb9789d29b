#include "sources/PicSource.h"

#include <cstring>

#include "bridge/MagickScope.h"
#include "bridge/PixelTransfer.h"

PicSource::PicSource(const char* name, IScriptEnvironment* env)
    : PicSource(name, "trelreadpic", false, env) {}

PicSource::PicSource(const char* name, const char* function, bool every_image,
                     IScriptEnvironment* env) {
  // A shortened name could open another file, so a long one is refused.
  const size_t len = std::strlen(name);
  if (len >= sizeof name_)
    env->ThrowError("%s: filename is longer than %d characters", function,
                    static_cast<int>(sizeof name_ - 1));
  std::memcpy(name_, name, len + 1);

  MagickScope scope;
  const ImageList list = scope.Read(name_);
  if (!list) env->ThrowError("Couldn't open picture!!");
  const Image* first = list.get();
  vi = Describe(static_cast<int>(first->columns), static_cast<int>(first->rows), 10,
                every_image ? static_cast<int>(list.size()) : 1);
}

Image* PicSource::ImageFor(const ImageList& list, int) const { return list.get(); }

PVideoFrame PicSource::GetFrame(int n, IScriptEnvironment* env) {
  PVideoFrame frame = env->NewVideoFrame(vi, 16);
  MagickScope scope;
  const ImageList list = scope.Read(name_);
  if (const Image* image = list ? ImageFor(list, n) : nullptr)
    CopyImageToFrame(image, *frame, scope.exception());
  else
    ClearFrame(*frame);
  return frame;
}

AVSValue CreatePicSource(AVSValue args, void*, IScriptEnvironment* env) {
  return new PicSource(args[0].AsString("magick:rose"), env);
}
