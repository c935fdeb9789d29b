#include "sources/AnimSource.h"

#include <unistd.h>

#include <cstring>

#include "bridge/PixelTransfer.h"

namespace {

// The number of images the library finds without decoding their pixels.
// A ping makes no pixel cache, so the list-length cap does not stop it: it
// stops one image past the cap itself, and the caller refuses that count.
size_t PingCount(MagickScope& scope, const char* name, MagickSizeType cap) {
  ImageInfo* settings = scope.settings();
  settings->ping = MagickTrue;
  if (cap < MagickSizeType{1} << 31) settings->number_scenes = static_cast<size_t>(cap) + 1;
  const ImageList list = scope.Read(name);
  settings->ping = MagickFalse;
  settings->number_scenes = 0;
  return list.size();
}

}  // namespace

AnimSource::AnimSource(const char* name, bool coalesce, int pixel_type, IScriptEnvironment* env)
    : PicSource(name, "trelreadanim", env), coalesce_(coalesce) {
  MagickScope scope;
  ImageList first;
  gif_ = GifFile::Open(this->name(), scope, first);
  size_t count = gif_ ? static_cast<size_t>(gif_->count()) : 0;
  if (!gif_) {
    // TIFF pages are reached without decoding the ones before, and counted
    // by the library's ping, so that nothing here decodes the whole file.
    first = ReadUpTo(scope, this->name(), 0);
    if (!first) ThrowUnreadable(scope, env);
    const bool tiff = std::strcmp(first.get()->magick, "TIFF") == 0;
    const MagickSizeType cap = GetMagickResourceLimit(ListLengthResource);
    count = tiff ? PingCount(scope, this->name(), cap) : 0;
    if (count > cap)
      env->ThrowError("Couldn't open picture!! \"%s\": list length exceeds limit (%llu images)",
                      this->name(), static_cast<unsigned long long>(cap));
    if (count == 0) {
      first = ReadUpTo(scope, this->name(), -1);
      if (!first) ThrowUnreadable(scope, env);
      count = first.size();
    }
  }
  int width = static_cast<int>(first.get()->columns);
  int height = static_cast<int>(first.get()->rows);
  if (coalesce_) {
    // The clip has the canvas the first image is composed on.
    Coalescer canvas;
    if (!canvas.Start(first.get(), scope.exception()))
      env->ThrowError("trelreadanim: cannot compose the first image of \"%s\"", this->name());
    width = canvas.width();
    height = canvas.height();
    if (gif_) {
      auto shared = std::make_unique<SharedComposition>(static_cast<size_t>(width) *
                                                        static_cast<size_t>(height));
      if (shared->ok()) shared_ = std::move(shared);
      maker_ = getpid();
      shared_generation_ = gif_->generation();
    }
  }
  vi = Describe(width, height, 10, static_cast<int>(count), pixel_type);
}

std::optional<ImageList> AnimSource::ReadByWalk(MagickScope& scope, int n) {
  if (!gif_) return std::nullopt;
  return gif_->Read(scope, n);
}

bool AnimSource::ComposeUpTo(Coalescer& canvas, MagickScope& scope, int index,
                             std::optional<ImageList> ready, VideoFrame& frame) {
  if (canvas.number() != index) {
    // In order, one image more; in any other order, from the start.
    int next = canvas.number() >= 0 && canvas.number() < index ? canvas.number() + 1 : 0;
    for (; next <= index; ++next) {
      const std::optional<ImageList> image =
          next == index && ready ? std::move(ready) : gif_->Read(scope, next);
      if (!image) {
        canvas.Reset();
        return false;
      }
      const bool composed = *image && (next == 0 ? canvas.Start(image->get(), scope.exception())
                                                 : canvas.Next(image->get(), scope.exception()));
      if (!composed) {
        canvas.Reset();
        ClearFrame(frame);
        return true;
      }
    }
  }
  if (canvas.width() == vi.width && canvas.height() == vi.height)
    canvas.Store(frame, vi.pixel_type);
  else
    ClearFrame(frame);
  return true;
}

std::optional<bool> AnimSource::ComposeShared(MagickScope& scope, int index, VideoFrame& frame) {
  SharedComposition& shared = *shared_;
  {
    SharedComposition::Hold hold(shared);
    hold.Announce(index);
  }
  struct Withdrawal {
    SharedComposition::Hold& hold;
    int n;
    ~Withdrawal() { hold.Withdraw(n); }
  };
  // Decoded while the others compose.
  std::optional<ImageList> image = gif_->Read(scope, index);
  SharedComposition::Hold hold(shared);
  const Withdrawal withdrawal{hold, index};
  Coalescer& canvas = hold.coalescer();
  if (gif_->generation() != shared_generation_) {
    canvas.Reset();
    shared_generation_ = gif_->generation();
  }
  hold.AwaitTurn(index);
  if (canvas.number() > index) return std::nullopt;
  return ComposeUpTo(canvas, scope, index, std::move(image), frame);
}

bool AnimSource::ComposeByWalk(MagickScope& scope, int n, VideoFrame& frame) {
  if (!gif_) return false;
  const int count = gif_->count();
  if (n < -count || n >= count) {
    ClearFrame(frame);
    return true;
  }
  const int index = n < 0 ? count + n : n;
  if (shared_ && getpid() != maker_)
    if (const std::optional<bool> done = ComposeShared(scope, index, frame)) return *done;
  std::lock_guard<std::mutex> hold(canvas_lock_);
  if (gif_->generation() != canvas_generation_) canvas_.Reset();
  canvas_generation_ = gif_->generation();
  return ComposeUpTo(canvas_, scope, index, std::nullopt, frame);
}

PVideoFrame AnimSource::MakeFrame(int n, IScriptEnvironment* env) {
  PVideoFrame frame = env->NewVideoFrame(vi, 16);
  MagickScope scope;
  if (coalesce_) {
    if (ComposeByWalk(scope, n, *frame)) return frame;
    ImageList list = ReadUpTo(scope, name(), n);
    if (!list) NoteUnreadable(n, name(), scope.failure());
    // Coalescing needs every image before n; the library's coalescing of
    // the list read so far gives them.
    const ImageList composed(list ? CoalesceImages(list.get(), scope.exception()) : nullptr);
    const Image* image = composed.size() == list.size() ? composed.at(n) : nullptr;
    if (image)
      CopyImageToFrame(image, *frame, vi.pixel_type, scope.exception());
    else
      ClearFrame(*frame);
    return frame;
  }
  std::optional<ImageList> alone = ReadByWalk(scope, n);
  const ImageList list = alone ? std::move(*alone) : ReadUpTo(scope, name(), n);
  // An animation without image n was still read: only a missing read counts.
  if (!alone && !list) NoteUnreadable(n, name(), scope.failure());
  if (const Image* image = alone ? list.get() : list.at(n))
    CopyImageToFrame(image, *frame, vi.pixel_type, scope.exception());
  else
    ClearFrame(*frame);
  return frame;
}

AVSValue CreateAnimSource(AVSValue args, void*, IScriptEnvironment* env) {
  const bool coalesce = args[1].AsBool(false);
  const int pixel_type = SourceClip::PixelType(args[2], "trelreadanim", env);
  return new AnimSource(args[0].AsString("magick:rose"), coalesce, pixel_type, env);
}
