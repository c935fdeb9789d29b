/*
 * Makes 8-bit pictures from formulas, writes and reads them through the image library, and unpacks
 * frames into the same layout. Both public writers go through one internal Write, which builds an
 * image list in a LibraryCall and saves it as one file. The readers open a LibraryCall of their
 * own and copy the pixels out before it ends, so a returned Picture does not depend on the
 * library.
 */
#include "tests/support/Picture.h"

#include <magick/MagickCore.h>

#include <cstring>
#include <stdexcept>

#include "common/ImageList.h"
#include "tests/support/LibraryCall.h"

namespace {

Image* Constitute(const Picture& p, bool with_alpha, ExceptionInfo* exception) {
  Image* image = ConstituteImage(static_cast<size_t>(p.width), static_cast<size_t>(p.height),
                                 "BGRA", CharPixel, p.bgra.data(), exception);
  if (!image) throw std::runtime_error("ConstituteImage failed");
  // The pixels are brought in as BGRA either way; switching the channel off afterwards makes the
  // written image one without alpha.
  if (!with_alpha) SetImageAlphaChannel(image, DeactivateAlphaChannel);
  return image;
}

void Write(const std::string& path, const std::vector<Picture>& pictures, bool with_alpha) {
  LibraryCall lib;
  // Each image joins the list as soon as it is made, so lib.images already holds the earlier ones
  // if a later one throws.
  for (const Picture& p : pictures)
    AppendImageToList(&lib.images.ref(), Constitute(p, with_alpha, lib.exception));
  std::strncpy(lib.info->filename, path.c_str(), MaxTextExtent - 1);
  // Asks for one file holding all the images instead of one file per image.
  lib.info->adjoin = MagickTrue;
  std::strncpy(lib.images.get()->filename, path.c_str(), MaxTextExtent - 1);
  // The four arguments select the library's WriteImages, not the three-argument helper of the same
  // name below, which would lead back here.
  if (!WriteImages(lib.info, lib.images.get(), path.c_str(), lib.exception))
    throw std::runtime_error("cannot write " + path);
}

}  // namespace

Picture ReadWithLibrary(const std::string& name, int index) {
  LibraryCall lib;
  const Image* image = lib.TryRead(name) ? GetImageFromList(lib.images.get(), index) : nullptr;
  if (!image) throw std::runtime_error("library cannot read " + name);
  return lib.Export(image);
}

Picture ResizedWithLibrary(const std::string& name, int width, int height) {
  LibraryCall lib;
  // The resize makes a new image, held by its own ImageList beside the source in lib.
  const ImageList resized(ResizeImage(lib.Read(name), static_cast<size_t>(width),
                                      static_cast<size_t>(height), LanczosFilter, 1.0,
                                      lib.exception));
  if (!resized) throw std::runtime_error("library cannot resize " + name);
  return lib.Export(resized.get());
}

size_t CountImages(const std::string& name) {
  LibraryCall lib;
  return lib.TryRead(name) ? GetImageListLength(lib.images.get()) : 0;
}

void WritePicture(const std::string& path, const Picture& p, bool with_alpha) {
  Write(path, {p}, with_alpha);
}

void WriteImages(const std::string& path, const std::vector<Picture>& images, bool with_alpha) {
  Write(path, images, with_alpha);
}

Picture Pattern(int width, int height, int seed, bool with_alpha) {
  Picture p{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
  // Unsigned arithmetic wraps the same way everywhere, so a seed gives the same picture on every
  // machine.
  uint32_t s = 2166136261u ^ static_cast<uint32_t>(seed) * 16777619u;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      s = s * 1664525u + 1013904223u;
      uint8_t* q = p.at(x, y);
      // The noise comes from the high bits of s, because the low bits of such a generator repeat
      // after short periods. s >> 28 adds 0 to 15 to blue, while s >> 24 spreads green over the
      // whole byte range.
      q[0] = static_cast<uint8_t>(x * 7 + seed * 31 + (s >> 28));
      q[1] = static_cast<uint8_t>(y * 5 + seed * 17 + (s >> 24));
      // Red and alpha carry no noise: x = 1, y = 2, seed = 3 gives red 9 + 33 = 42 and, when asked
      // for, alpha 13 + 58 + 3 = 74.
      q[2] = static_cast<uint8_t>((x + y) * 3 + seed * 11);
      q[3] = with_alpha ? static_cast<uint8_t>((x * 13 + y * 29 + seed) & 0xFF) : 255;
    }
  return p;
}

Picture Solid(int width, int height, uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
  Picture p{width, height, {}};
  for (int i = 0; i < width * height; ++i) p.bgra.insert(p.bgra.end(), {b, g, r, a});
  return p;
}

Picture FromFrame(const VideoFrame& frame) {
  Picture p{frame.GetRowSize() / 4, frame.GetHeight(), {}};
  p.bgra.resize(static_cast<size_t>(frame.GetRowSize()) * p.height);
  // Picture row y lies in memory row height - 1 - y, the reverse of how a CS_BGR32 frame is
  // stored.
  for (int y = 0; y < p.height; ++y)
    std::memcpy(p.at(0, y),
                frame.GetReadPtr() + static_cast<ptrdiff_t>(p.height - 1 - y) * frame.GetPitch(),
                static_cast<size_t>(frame.GetRowSize()));
  return p;
}

std::string RawBytes(const Picture& p) { return std::string(p.bgra.begin(), p.bgra.end()); }
