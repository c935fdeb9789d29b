#include "common/MagickScope.h"

#include <cstring>
#include <optional>
#include <string>

#include "common/UnreadableName.h"

MagickScope::MagickScope()
    : exception_(AcquireExceptionInfo()), settings_(CloneImageInfo(nullptr)) {}

ImageList MagickScope::Read(const char* name) {
  const size_t len = std::strlen(name);
  if (len >= MaxTextExtent) {
    failure_ = LibraryReason(
        "name is longer than " + std::to_string(MaxTextExtent - 1) + " characters", "");
    return ImageList();
  }
  std::optional<LibraryReason> refused = Refusal();
  if (!refused) refused = UnreadableName(name);
  if (refused) {
    failure_ = *refused;
    return ImageList();
  }
  std::memcpy(settings_->filename, name, len + 1);
  // The record then holds this read's reason only, and a long search of
  // missing files does not pile up messages.
  ClearMagickException(exception_.get());
  // Each read gets its own copy of the settings: the library counts nested
  // reads in the settings record and a failed read never counts back, so
  // reusing one record refuses every read after about a thousand misses.
  const Settings read_settings(CloneImageInfo(settings_.get()));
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
  if (!list) failure_ = LibraryReason::Of(exception_.get());
  // Frames hold red, green and blue: pictures stored as inks or another
  // model (a CMYK JPEG, a Lab TIFF) are turned into sRGB first, as the
  // library does itself when it writes them to an RGB format. Grey images
  // already hold their value in all three samples.
  for (Image* image = list.get(); image; image = GetNextImageInList(image)) {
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
