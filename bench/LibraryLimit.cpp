// The floor for reading pictures through the image library: the library is
// set up once, then each frame is read from its file and exported as
// top-down "BGRA" rows, with no host, no plug-in and no per-call set-up and
// tear-down. Frames go to stdout in the layout `trel raw` writes, so the two
// can be compared byte for byte and timed on the same terms.
//
// Usage:
//   trel_bench_limit [--blur] [--fit] [--png DIR] PATTERN FIRST LAST
//       Files PATTERN % i for i = FIRST..LAST. --fit resamples pictures of
//       another size to the first one's with the Lanczos filter; --blur
//       applies the option words "-blur" "0x2" through MogrifyImage. --png
//       writes each frame as DIR/fNNNN.png instead, encoded the way `trel
//       render` encoded every frame before opaque frames went out without
//       alpha: 8-bit samples, alpha kept.
//   trel_bench_limit --anim [--scene] [--every K] FILE
//       Every image of a multi-image file, one per frame (with --every K
//       only images 0, K, 2K, ...). Each frame reads the file anew: whole,
//       or with --scene only up to the image it needs.

#include <magick/MagickCore.h>
#include <unistd.h>
#include <wand/MagickWand.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/MagickHandles.h"

namespace {

struct Options {
  bool blur = false;
  bool fit = false;
  std::string png;
  bool anim = false;
  bool scene = false;
  int every = 1;
  std::vector<std::string> rest;
};

class Output {
 public:
  // Writes one frame; the rows are exported one at a time, as the plug-in's
  // transfer does.
  bool Put(Image* image, size_t width, size_t height, ExceptionInfo* e) {
    buffer_.resize(width * height * 4);
    for (size_t y = 0; y < height; ++y) {
      if (ExportImagePixels(image, 0, static_cast<ssize_t>(y), width, 1, "BGRA", CharPixel,
                            buffer_.data() + y * width * 4, e) == MagickFalse)
        return false;
    }
    return std::fwrite(buffer_.data(), 1, buffer_.size(), stdout) == buffer_.size();
  }

 private:
  std::vector<unsigned char> buffer_;
};

// Each read gets a fresh copy of the settings, as the bridge does: the
// library counts nested reads in the record and a failed read never counts
// back, so one record reused refuses every read after a few hundred.
ImageList Read(const ImageInfo* info, const std::string& name, const ExceptionRecord& e) {
  Settings settings(CloneImageInfo(info));
  SetName(settings.get(), name);
  return ImageList(ReadImage(settings.get(), e.get()));
}

bool WritePng(const ImageInfo* info, Image* image, const std::string& path,
              const ExceptionRecord& e) {
  Settings settings(CloneImageInfo(info));
  image->depth = 8;
  image->matte = MagickTrue;
  SetName(settings.get(), "PNG:");
  std::snprintf(settings->magick, MaxTextExtent, "PNG");
  std::snprintf(image->magick, MaxTextExtent, "PNG");
  size_t length = 0;
  unsigned char* blob = ImageToBlob(settings.get(), image, &length, e.get());
  if (!blob) return false;
  FILE* f = std::fopen(path.c_str(), "wb");
  const bool ok = f && std::fwrite(blob, 1, length, f) == length;
  RelinquishMagickMemory(blob);
  return f && std::fclose(f) == 0 && ok;
}

int Sequence(const Options& o) {
  if (o.rest.size() != 3) return 2;
  const std::string pattern = o.rest[0];
  const int first = std::atoi(o.rest[1].c_str());
  const int last = std::atoi(o.rest[2].c_str());
  Settings info(CloneImageInfo(nullptr));
  Output out;
  size_t width = 0, height = 0;
  // The option words exactly as the filter hands them over: four entries.
  const char* words[4] = {"-blur", "0x2", "", ""};
  for (int i = first; i <= last; ++i) {
    const ExceptionRecord e(AcquireExceptionInfo());
    char name[MaxTextExtent];
    std::snprintf(name, sizeof name, pattern.c_str(), i);
    ImageList list = Read(info.get(), name, e);
    if (!list) {
      std::fprintf(stderr, "trel_bench_limit: cannot read %s\n", name);
      return 1;
    }
    ImageList own;
    Image* image = list.get();
    if (width == 0) {
      width = image->columns;
      height = image->rows;
    }
    if (o.fit && (image->columns != width || image->rows != height)) {
      own = ImageList(ResizeImage(image, width, height, LanczosFilter, 1.0, e.get()));
      if (!own) return 1;
      image = own.get();
    }
    if (o.blur) {
      if (!own) own = std::move(list);
      MogrifyImage(info.get(), 4, words, &own.ref(), e.get());
      image = own.get();
    }
    if (!o.png.empty()) {
      char path[MaxTextExtent];
      std::snprintf(path, sizeof path, "%s/f%04d.png", o.png.c_str(), i);
      if (!WritePng(info.get(), image, path, e)) return 1;
    } else if (!out.Put(image, width, height, e.get())) {
      return 1;
    }
  }
  return 0;
}

int Anim(const Options& o) {
  if (o.rest.size() != 1) return 2;
  const std::string file = o.rest[0];
  const ExceptionRecord e(AcquireExceptionInfo());
  Settings info(CloneImageInfo(nullptr));
  size_t count = 0, width = 0, height = 0;
  {
    ImageList list = Read(info.get(), file, e);
    if (!list) {
      std::fprintf(stderr, "trel_bench_limit: cannot read %s\n", file.c_str());
      return 1;
    }
    count = GetImageListLength(list.get());
    width = list->columns;
    height = list->rows;
  }
  Output out;
  for (size_t n = 0; n < count; n += static_cast<size_t>(o.every)) {
    const ExceptionRecord fe(AcquireExceptionInfo());
    Settings frame_info(CloneImageInfo(nullptr));
    if (o.scene) {
      frame_info->scene = n;
      frame_info->number_scenes = 1;
    }
    ImageList list = Read(frame_info.get(), file, fe);
    if (!list) return 1;
    Image* image = o.scene ? list.get() : GetImageFromList(list.get(), static_cast<ssize_t>(n));
    if (!image || !out.Put(image, width, height, fe.get())) return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--blur")
      o.blur = true;
    else if (a == "--fit")
      o.fit = true;
    else if (a == "--png" && i + 1 < argc)
      o.png = argv[++i];
    else if (a == "--anim")
      o.anim = true;
    else if (a == "--scene")
      o.scene = true;
    else if (a == "--every" && i + 1 < argc)
      o.every = std::max(1, std::atoi(argv[++i]));
    else
      o.rest.push_back(a);
  }
  const MagickLibrary library;
  const int status = o.anim ? Anim(o) : Sequence(o);
  if (status == 2)
    std::fprintf(stderr,
                 "usage: %s [--blur] [--fit] [--png DIR] PATTERN FIRST LAST\n"
                 "       %s --anim [--scene] [--every K] FILE\n",
                 argv[0], argv[0]);
  return status;
}
