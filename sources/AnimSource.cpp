#include "sources/AnimSource.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <string>

#include "bridge/PixelTransfer.h"
#include "common/OpenedName.h"

namespace {

// The images the library finds without decoding their pixels. A ping
// makes no pixel cache, so the list-length cap does not stop it: it stops
// one image past the cap itself, and the caller refuses that count.
ImageList Ping(MagickScope& scope, const char* name, MagickSizeType cap) {
  // Through the gate every read takes.
  const OpenedName opened(name);
  if (opened.refusal()) return ImageList();
  const Settings settings(CloneImageInfo(scope.settings()));
  std::strncpy(settings->filename, opened.library_name().c_str(), MaxTextExtent - 1);
  settings->ping = MagickTrue;
  if (cap < MagickSizeType{1} << 31) settings->number_scenes = static_cast<size_t>(cap) + 1;
  return ImageList(ReadImage(settings.get(), scope.exception()));
}

// Whether some image is smaller than its canvas or placed off its origin.
bool Partial(const ImageList& list) {
  for (const Image* image = list.get(); image; image = GetNextImageInList(image))
    if (image->page.x != 0 || image->page.y != 0 || image->page.width > image->columns ||
        image->page.height > image->rows)
      return true;
  return false;
}

// The path a name reads: after a format prefix and without an image
// selection.
std::string PathOf(const char* name) {
  std::string path = name;
  size_t colon = 0;
  while (colon < path.size() &&
         (std::isalnum(static_cast<unsigned char>(path[colon])) || path[colon] == '-'))
    ++colon;
  if (colon > 1 && colon < path.size() && path[colon] == ':') path.erase(0, colon + 1);
  if (!path.empty() && path.back() == ']') {
    const size_t open = path.rfind('[');
    if (open != std::string::npos) path.erase(open);
  }
  return path;
}

}  // namespace

AnimSource::AnimSource(const char* name, bool coalesce, int pixel_type, IScriptEnvironment* env,
                       bool orient)
    : PicSource(name, "trelreadanim", orient, env), coalesce_(coalesce), path_(PathOf(name)) {
  MagickScope scope;
  scope.set_upright(orient);
  ImageList first;
  gif_ = GifFile::Open(this->name(), scope, first);
  size_t count = gif_ ? static_cast<size_t>(gif_->count()) : 0;
  bool partial = gif_ && gif_->partial();
  if (!gif_) {
    // TIFF pages are reached without decoding the ones before, and counted
    // by the library's ping, so that nothing here decodes the whole file.
    Picked picked = ReadImageAt(scope, 0, -1);
    if (!picked.image) ThrowUnreadable(picked.why, env);
    const bool tiff = std::strcmp(picked.image->magick, "TIFF") == 0;
    const MagickSizeType cap = GetMagickResourceLimit(ListLengthResource);
    const ImageList pages = tiff ? Ping(scope, this->name(), cap) : ImageList();
    count = pages.size();
    partial = Partial(pages);
    if (count > cap)
      env->ThrowError("Couldn't open picture!! \"%s\": list length exceeds limit (%llu images)",
                      this->name(), static_cast<unsigned long long>(cap));
    if (count == 0) {
      // Read whole once, noting where each image begins, so that a format
      // read only from the start can have image n handed over alone.
      std::vector<uint64_t> starts;
      {
        const SlicedFile::Watch watch(scope);
        picked = ReadImageAt(scope, -1, -1);
        starts = watch.starts();
      }
      if (!picked.image) ThrowUnreadable(picked.why, env);
      count = picked.list.size();
      partial = Partial(picked.list);
      slices_ = SlicedFile::Make(this->name(), picked.list, std::move(starts));
    }
    first = std::move(picked.list);
  }
  int width = static_cast<int>(first.get()->columns);
  int height = static_cast<int>(first.get()->rows);
  if (coalesce_) {
    // The clip has the canvas the first image is composed on.
    Coalescer canvas;
    std::string why;
    if (!canvas.Start(first.get(), scope.exception(), &why))
      env->ThrowError("trelreadanim: cannot compose the images of \"%s\"%s%s", this->name(),
                      why.empty() ? "" : ": ", why.c_str());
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
  // As stored, such images are fragments stretched by edge repetition.
  if (!coalesce_ && partial && count > 1 && partial_warning_.Pending())
    partial_warning_.Issue(
        "trelreadanim: \"" + std::string(this->name()) +
        "\" holds partial images; coalesce=true composes them into whole frames");
}

AnimSource::Picked AnimSource::ReadImage(MagickScope& scope, int k, int n,
                                         const OpenedName* opened) {
  if (gif_) {
    if (std::optional<ImageList> alone = gif_->Read(scope, k)) {
      Picked p;
      p.image = alone->get();
      p.read = p.image != nullptr || k >= gif_->count();
      if (!p.read) p.why = scope.failure();
      if (p.image) NoteWarning(scope, n);
      p.list = std::move(*alone);
      return p;
    }
  }
  if (slices_ && k < vi.num_frames) {
    if (std::optional<ImageList> alone = slices_->Read(scope, static_cast<size_t>(k))) {
      Picked p;
      p.image = alone->get();
      p.read = p.image != nullptr;
      if (p.image)
        NoteWarning(scope, n);
      else
        p.why = scope.failure();
      p.list = std::move(*alone);
      return p;
    }
  }
  return ReadImageAt(scope, k, n, opened);
}

std::optional<FileIdentity> AnimSource::Identity() const {
  struct stat st;
  if (stat(path_.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return FileIdentity::Of(st);
}

void AnimSource::ComposeUpTo(Coalescer& canvas, MagickScope& scope, int index, int n,
                             std::optional<Picked> ready, VideoFrame& frame) {
  if (canvas.number() != index) {
    // In order, one image more; in any other order, from the start.
    int next = canvas.number() >= 0 && canvas.number() < index ? canvas.number() + 1 : 0;
    for (; next <= index; ++next) {
      const Picked image = next == index && ready ? std::move(*ready) : ReadImage(scope, next, n);
      std::string why;
      const bool composed =
          image.image && (next == 0 ? canvas.Start(image.image, scope.exception(), &why)
                                    : canvas.Next(image.image, scope.exception()));
      if (!composed) {
        // Without every image up to it the frame cannot be composed: it is
        // black, and said to be, rather than a wrong picture.
        canvas.Reset();
        LibraryReason reason = image.why;
        if (image.image)
          reason = LibraryReason(
              why.empty() ? "image " + std::to_string(next) + " cannot be composed" : why, "");
        else if (image.read)
          reason = LibraryReason("the file has no image " + std::to_string(next) + " now", "");
        NoteUnreadable(n, name(), reason);
        ClearFrame(frame);
        return;
      }
    }
  }
  if (canvas.width() == vi.width && canvas.height() == vi.height)
    canvas.Store(frame, vi.pixel_type);
  else
    ClearFrame(frame);
}

bool AnimSource::ComposeShared(MagickScope& scope, int index, int n, VideoFrame& frame) {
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
  Picked image = ReadImage(scope, index, n);
  SharedComposition::Hold hold(shared);
  const Withdrawal withdrawal{hold, index};
  Coalescer& canvas = hold.coalescer();
  if (gif_->generation() != shared_generation_) {
    canvas.Reset();
    shared_generation_ = gif_->generation();
  }
  hold.AwaitTurn(index);
  if (canvas.number() > index) return false;
  ComposeUpTo(canvas, scope, index, n, std::move(image), frame);
  return true;
}

void AnimSource::Compose(MagickScope& scope, int n, VideoFrame& frame) {
  const int count = gif_ ? gif_->count() : vi.num_frames;
  if (n < -count || n >= count) {
    ClearFrame(frame);
    return;
  }
  const int index = n < 0 ? count + n : n;
  if (shared_ && getpid() != maker_ && ComposeShared(scope, index, n, frame)) return;
  std::lock_guard<std::mutex> hold(canvas_lock_);
  // A canvas is kept only while the file stays the one it was made from.
  if (gif_) {
    if (gif_->generation() != canvas_generation_) canvas_.Reset();
    canvas_generation_ = gif_->generation();
  } else {
    const std::optional<FileIdentity> file = Identity();
    if (!file || file != canvas_file_) canvas_.Reset();
    canvas_file_ = file;
  }
  ComposeUpTo(canvas_, scope, index, n, std::nullopt, frame);
}

PVideoFrame AnimSource::MakeFrame(int n, IScriptEnvironment* env) {
  PVideoFrame frame = env->NewVideoFrame(vi, 16);
  MagickScope scope;
  scope.set_upright(orient());
  // A file of one image (a PNG or a JPEG among them) shows it as frames 0
  // and -1; composing it alone may move it on its page, so not then.
  std::optional<OpenedName> opened;
  if (!coalesce_ && vi.num_frames == 1 && (n == 0 || n == -1)) {
    opened.emplace(name());
    if (DecodeDirect(*opened, *frame)) return frame;
  }
  const OpenedName* file = opened ? &*opened : nullptr;
  if (coalesce_) {
    Compose(scope, n, *frame);
    return frame;
  }
  const int count = gif_ ? gif_->count() : 0;
  const Picked image = gif_ && n < 0 && n >= -count ? ReadImage(scope, count + n, n, file)
                       : n >= 0                     ? ReadImage(scope, n, n, file)
                                                    : ReadImageAt(scope, n, n, file);
  // An animation without image n was still read: only a missing read counts.
  if (!image.read) NoteUnreadable(n, name(), image.why);
  if (image.image)
    CopyImageToFrame(image.image, *frame, vi.pixel_type, scope.exception());
  else
    ClearFrame(*frame);
  return frame;
}

AVSValue CreateAnimSource(AVSValue args, void*, IScriptEnvironment* env) {
  const bool coalesce = args[1].AsBool(false);
  const int pixel_type = SourceClip::PixelType(args[2], "trelreadanim", env);
  const bool orient = args.ArraySize() > 3 && args[3].AsBool(false);
  return new AnimSource(args[0].AsString("magick:rose"), coalesce, pixel_type, env, orient);
}
