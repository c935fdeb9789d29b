/*
 * Keeps one MagickScope open for its whole life and runs reads, writes and exports with that
 * scope's exception and settings. Write needs `images` to be filled first, by a read or by the
 * caller.
 */
#include "tests/support/LibraryCall.h"

#include <cstring>
#include <stdexcept>

// scope_ is declared before these members and so is built first; moving it below them would take
// the records from an unbuilt scope.
LibraryCall::LibraryCall() : exception(scope_.exception()), info(scope_.settings()) {}

Image* LibraryCall::TryRead(const std::string& name) {
  std::strncpy(info->filename, name.c_str(), MaxTextExtent - 1);
  images = ImageList(ReadImage(info, exception));
  return images.get();
}

Image* LibraryCall::Read(const std::string& name) {
  if (!TryRead(name)) throw std::runtime_error("library cannot read " + name);
  return images.get();
}

void LibraryCall::Write(const std::string& name) {
  // WriteImage takes its destination from the image's own filename, so setting info alone would
  // not be enough.
  std::strncpy(images.get()->filename, name.c_str(), MaxTextExtent - 1);
  std::strncpy(info->filename, name.c_str(), MaxTextExtent - 1);
  if (!WriteImage(info, images.get())) throw std::runtime_error("cannot write " + name);
}

Picture LibraryCall::Export(const Image* image) {
  Picture p{static_cast<int>(image->columns), static_cast<int>(image->rows), {}};
  p.bgra.resize(static_cast<size_t>(p.width) * p.height * 4);
  ExportImagePixels(image, 0, 0, image->columns, image->rows, "BGRA", CharPixel, p.bgra.data(),
                    exception);
  if (!image->matte)
    for (size_t i = 3; i < p.bgra.size(); i += 4) p.bgra[i] = 255;
  return p;
}
