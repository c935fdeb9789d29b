// Owners for the image library's objects in the bench's own programs, which
// set the library up once for the whole run.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include <magick/MagickCore.h>

struct ImageDeleter {
  void operator()(Image* image) const { DestroyImageList(image); }
};
using ImagePtr = std::unique_ptr<Image, ImageDeleter>;

struct InfoDeleter {
  void operator()(ImageInfo* info) const { DestroyImageInfo(info); }
};
using InfoPtr = std::unique_ptr<ImageInfo, InfoDeleter>;

class Exception {
 public:
  Exception() { GetExceptionInfo(&e_); }
  ~Exception() { DestroyExceptionInfo(&e_); }
  Exception(const Exception&) = delete;
  Exception& operator=(const Exception&) = delete;
  ExceptionInfo* get() { return &e_; }

 private:
  ExceptionInfo e_;
};

// The file (or "format:name") the next read or write of `info` uses.
inline void SetName(ImageInfo* info, const std::string& name) {
  std::snprintf(info->filename, MaxTextExtent, "%s", name.c_str());
}
