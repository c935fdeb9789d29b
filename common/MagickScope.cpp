#include "common/MagickScope.h"

#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include "common/SecurityPolicy.h"
#include "common/UnreadableName.h"

namespace {

// Scopes may be open on several host threads at once (a frame server runs
// filter instances in parallel). The library's global state must then be set
// up by the first scope to open and torn down only by the last to close: a
// teardown under another thread's read frees the coder list and locks it
// is using.
std::mutex bracket_lock;
long open_scopes = 0;
// Whether the built-in security policy holds since the last set-up; reads
// are refused without it.
bool policy_applied = false;

// The library's set-up and teardown keep their old names; they are declared
// deprecated but are exactly the bracket this design wants.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
void OpenLibrary() {
  std::lock_guard<std::mutex> hold(bracket_lock);
  if (open_scopes++ == 0) {
    InitializeMagick(nullptr);
    // Each set-up loads the library's policy files afresh and a teardown
    // drops what was added, so ours goes in again every time.
    policy_applied = ApplySecurityPolicy();
  }
}

void CloseLibrary() {
  std::lock_guard<std::mutex> hold(bracket_lock);
  if (--open_scopes == 0) DestroyMagick();
}
#pragma GCC diagnostic pop

}  // namespace

MagickScope::MagickScope() {
  OpenLibrary();
  // A record the library allocates itself: DestroyExceptionInfo frees the
  // lock and message list of such a record, but not of one living here.
  exception_ = AcquireExceptionInfo();
  settings_ = CloneImageInfo(nullptr);
}

MagickScope::~MagickScope() {
  DestroyImageInfo(settings_);
  DestroyExceptionInfo(exception_);
  CloseLibrary();
}
ImageList MagickScope::Read(const char* name) {
  const size_t len = std::strlen(name);
  if (len >= MaxTextExtent) {
    failure_ = LibraryReason("name is longer than " + std::to_string(MaxTextExtent - 1) +
                                 " characters",
                             "");
    return ImageList();
  }
  const std::optional<LibraryReason> refused =
      policy_applied ? UnreadableName(name)
                     : LibraryReason("the security policy could not be applied", "");
  if (refused) {
    failure_ = *refused;
    return ImageList();
  }
  std::memcpy(settings_->filename, name, len + 1);
  // The record then holds this read's reason only, and a long search of
  // missing files does not pile up messages.
  ClearMagickException(exception_);
  // Each read gets its own copy of the settings: the library counts nested
  // reads in the settings record and a failed read never counts back, so
  // reusing one record refuses every read after about a thousand misses.
  ImageInfo* read_settings = CloneImageInfo(settings_);
  ImageList list(ReadImage(read_settings, exception_));
  DestroyImageInfo(read_settings);
  if (!list) failure_ = LibraryReason::Of(exception_);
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
      case TransparentColorspace:
        break;
      default:
        TransformImageColorspace(image, sRGBColorspace);
    }
  }
  return list;
}
