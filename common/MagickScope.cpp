#include "common/MagickScope.h"

#include <cstring>
#include <optional>
#include <string>

#include "common/OpenedName.h"

namespace {

// Names the picture for the library's fatal-error line while it is read.
class ReadingNote {
 public:
  explicit ReadingNote(const char* name) { MagickLibrary::NoteReading(name); }
  ~ReadingNote() { MagickLibrary::NoteReading(nullptr); }
  ReadingNote(const ReadingNote&) = delete;
  ReadingNote& operator=(const ReadingNote&) = delete;
};

}  // namespace

MagickScope::MagickScope()
    : exception_(AcquireExceptionInfo()), settings_(CloneImageInfo(nullptr)) {
  // The PNG coder's own bounds, which drop a chunk rather than fail: one
  // chunk takes at most 8 MiB, and no text or unknown chunk is kept (a
  // zTXt inflates to any size, and frames show no text chunk; 1 keeps
  // none, 0 would keep all).
  SetImageOption(settings_.get(), "png:chunk-malloc-max", "8388608");
  SetImageOption(settings_.get(), "png:chunk-cache-max", "1");
}

ImageList MagickScope::Read(const char* name) {
  if (!Admits(name)) return ImageList();
  // The library reads what the gate opened, never the name itself.
  const OpenedName opened(name);
  return Read(opened, name);
}

bool MagickScope::Admits(const char* name) {
  if (std::strlen(name) >= MaxTextExtent) {
    failure_ = LibraryReason(
        "name is longer than " + std::to_string(MaxTextExtent - 1) + " characters", "");
    return false;
  }
  if (const std::optional<LibraryReason> refused = Refusal()) {
    failure_ = *refused;
    return false;
  }
  return true;
}

ImageList MagickScope::Read(const OpenedName& opened, const char* name) {
  if (!Admits(name)) return ImageList();
  if (opened.refusal()) {
    failure_ = *opened.refusal();
    return ImageList();
  }
  // The record then holds this read's reason only, and a long search of
  // missing files does not pile up messages.
  ClearMagickException(exception_.get());
  // Each read gets its own copy of the settings: the library counts nested
  // reads in the settings record and a failed read never counts back, so
  // reusing one record refuses every read after about a thousand misses.
  const Settings read_settings(CloneImageInfo(settings_.get()));
  std::strncpy(read_settings->filename, opened.library_name().c_str(), MaxTextExtent - 1);
  std::strncpy(read_settings->magick, opened.format_hint().c_str(), MaxTextExtent - 1);
  const ReadingNote note(name);
  return Decoded(ReadImage(read_settings.get(), exception_.get()));
}

ImageList MagickScope::ReadBlob(const void* data, size_t size, const char* magick) {
  if (const std::optional<LibraryReason> refused = Refusal()) {
    failure_ = *refused;
    return ImageList();
  }
  ClearMagickException(exception_.get());
  const Settings read_settings(CloneImageInfo(settings_.get()));
  std::strncpy(read_settings->magick, magick, MaxTextExtent - 1);
  read_settings->filename[0] = '\0';
  return Decoded(BlobToImage(read_settings.get(), data, size, exception_.get()));
}

std::optional<LibraryReason> MagickScope::Refusal() const {
  if (library_.policy_applied()) return std::nullopt;
  return LibraryReason("the security policy could not be applied", "");
}

ImageList MagickScope::Decoded(Image* read) {
  ImageList list(read);
  warning_.reset();
  // An image the library hands back with an error is not the picture: its
  // pixels may be partly memory the decoder never wrote. A warning keeps
  // it (the decoder made up what was missing itself). Coders report to the
  // read's record or to the image's own.
  const ExceptionInfo* worst = exception_.get();
  for (const Image* image = list.get(); image; image = GetNextImageInList(image))
    if (image->exception.severity > worst->severity) worst = &image->exception;
  const LibraryReason reason = LibraryReason::Of(worst);
  if (list && worst->severity >= ErrorException) list = ImageList();
  if (!list) failure_ = reason;
  if (list && worst->severity >= WarningException) warning_ = reason;
  // Frames hold red, green and blue: pictures stored as inks or another
  // model (a CMYK JPEG, a Lab TIFF) are turned into sRGB first, as the
  // library does itself when it writes them to an RGB format. Grey images
  // already hold their value in all three samples.
  for (Image* image = list.get(); image; image = GetNextImageInList(image)) {
    // A ping has no pixels to turn.
    if (image->ping != MagickFalse) continue;
    if (upright_ && image->orientation != UndefinedOrientation &&
        image->orientation != TopLeftOrientation) {
      if (Image* upright = AutoOrientImage(image, image->orientation, exception_.get())) {
        const bool head = image == list.get();
        ReplaceImageInList(&image, upright);
        if (head) list.ref() = image;
      }
    }
    switch (image->colorspace) {
      case UndefinedColorspace:
      case RGBColorspace:
      case sRGBColorspace:
      case GRAYColorspace:
      case LinearGRAYColorspace:
      case Rec601LumaColorspace:
      case Rec709LumaColorspace:
      case TransparentColorspace: break;
      default: TransformImageColorspace(image, sRGBColorspace);
    }
  }
  return list;
}
