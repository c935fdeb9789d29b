#include "tests/support/LibraryCall.h"

#include <cstring>
#include <stdexcept>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
LibraryCall::LibraryCall() {
  InitializeMagick(nullptr);
  // Allocated by the library: destroying a record that lives here would
  // leave its lock and message list behind.
  exception = AcquireExceptionInfo();
  info = CloneImageInfo(nullptr);
}

LibraryCall::~LibraryCall() {
  if (images) DestroyImageList(images);
  DestroyImageInfo(info);
  DestroyExceptionInfo(exception);
  DestroyMagick();
}
#pragma GCC diagnostic pop

Image* LibraryCall::TryRead(const std::string& name) {
  std::strncpy(info->filename, name.c_str(), MaxTextExtent - 1);
  images = ReadImage(info, exception);
  return images;
}

Image* LibraryCall::Read(const std::string& name) {
  if (!TryRead(name)) throw std::runtime_error("library cannot read " + name);
  return images;
}

void LibraryCall::Write(const std::string& name) {
  std::strncpy(images->filename, name.c_str(), MaxTextExtent - 1);
  std::strncpy(info->filename, name.c_str(), MaxTextExtent - 1);
  if (!WriteImage(info, images)) throw std::runtime_error("cannot write " + name);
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
