// Makes the bench's pictures once: a run of photo-like 1280x720 PNGs that
// differ per frame, 640x480 GIFs of 50, 100 and 200 frames, a run in which
// every third picture is 960x540 so that the sequence source must resample
// it, and 2000 small 64x48 pictures.
//
// Usage: trel_bench_fixtures DIR
// Writes DIR/png/f0000.png ..., DIR/anim50.gif, DIR/anim.gif (100 frames),
// DIR/anim200.gif, DIR/mixed/f0000.png ..., DIR/small/f0000.png ... and
// DIR/complete2 last, so that an interrupted run is redone next time.
//
// Usage: trel_bench_fixtures --long DIR
// Writes DIR/long.miff: 4095 small images that differ, in the one
// multi-image format the library reads only from the start.
//
// Usage: trel_bench_fixtures --png16 DIR
// Writes DIR/png16/f0000.png ...: 1280x720 RGB PNGs of 16 bits a sample,
// every bit of them detail, and DIR/png16/complete last.

#include <magick/MagickCore.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/MagickHandles.h"

namespace {

constexpr int kFrames = 200;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kGifFrames[] = {50, 100, 200};
constexpr int kMixedFrames = 90;
constexpr int kSmallPictures = 2000;
constexpr int kDeepFrames = 30;
// Room for the per-frame drift of the crop window over the base picture.
constexpr int kDriftX = 200;
constexpr int kDriftY = 120;

ImageList Check(Image* image, const ExceptionRecord& e, const char* what) {
  if (!image) {
    const char* reason = e.get()->reason ? e.get()->reason : "no reason given";
    throw std::runtime_error(std::string(what) + ": " + reason);
  }
  return ImageList(image);
}

// Plasma gives large soft shapes; added grain and a slight blur give the
// fine detail and noise of a camera picture, which keeps PNG from
// compressing it far better than a real photo.
ImageList MakeBase(int width, int height) {
  const ExceptionRecord e(AcquireExceptionInfo());
  Settings info(CloneImageInfo(nullptr));
  char size[64];
  std::snprintf(size, sizeof size, "%dx%d", width, height);
  CloneString(&info->size, size);
  SetName(info.get(), "plasma:fractal");
  ImageList base = Check(ReadImage(info.get(), e.get()), e, "plasma");
  SetImageArtifact(base.get(), "attenuate", "0.6");
  ImageList grain = Check(AddNoiseImage(base.get(), GaussianNoise, e.get()), e, "noise");
  return Check(BlurImage(grain.get(), 0.0, 0.7, e.get()), e, "blur");
}

ImageList Frame(const Image* base, int i, int width, int height, size_t depth = 8) {
  const ExceptionRecord e(AcquireExceptionInfo());
  RectangleInfo window;
  window.width = kWidth;
  window.height = kHeight;
  window.x = (i * 7) % kDriftX;
  window.y = (i * 3) % kDriftY;
  ImageList crop = Check(CropImage(base, &window, e.get()), e, "crop");
  crop->page.width = crop->page.height = 0;
  crop->page.x = crop->page.y = 0;
  // Fresh grain per frame, as a camera gives.
  SetImageArtifact(crop.get(), "attenuate", "0.25");
  ImageList out = Check(AddNoiseImage(crop.get(), GaussianNoise, e.get()), e, "noise");
  if (width != kWidth || height != kHeight)
    out = Check(ResizeImage(out.get(), width, height, LanczosFilter, 1.0, e.get()), e, "resize");
  out->matte = MagickFalse;
  SetImageDepth(out.get(), depth);
  return out;
}

void Write(Image* image, const std::string& name) {
  Settings info(CloneImageInfo(nullptr));
  SetName(info.get(), name);
  std::snprintf(image->filename, MaxTextExtent, "%s", name.c_str());
  if (WriteImage(info.get(), image) == MagickFalse || image->exception.severity >= ErrorException)
    throw std::runtime_error("cannot write " + name);
}

std::string Numbered(const std::string& dir, int i) {
  char name[32];
  std::snprintf(name, sizeof name, "/f%04d.png", i);
  return dir + name;
}

void MakeDir(const std::string& dir) {
  if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST)
    throw std::runtime_error("cannot make " + dir + ": " + std::strerror(errno));
}

}  // namespace

// The 16-bit run, on its own: the grain keeps the low bytes busy, so the
// encoder cannot write them as 8 bits.
void MakeDeep(const std::string& dir) {
  MakeDir(dir + "/png16");
  ImageList base = MakeBase(kWidth + kDriftX, kHeight + kDriftY);
  for (int i = 0; i < kDeepFrames; ++i) {
    ImageList frame = Frame(base.get(), i, kWidth, kHeight, 16);
    Write(frame.get(), "png48:" + Numbered(dir + "/png16", i));
  }
  FILE* done = std::fopen((dir + "/png16/complete").c_str(), "w");
  if (!done) throw std::runtime_error("cannot write " + dir + "/png16/complete");
  std::fprintf(done, "%d %dx%d 16-bit png\n", kDeepFrames, kWidth, kHeight);
  std::fclose(done);
}

// The long multi-image file, written under a temporary name and renamed
// when complete.
void MakeLong(const std::string& dir) {
  ImageList base = MakeBase(64, 64);
  ImageList list;
  Image* last = nullptr;
  for (int i = 0; i < 4095; ++i) {
    const ExceptionRecord e(AcquireExceptionInfo());
    RectangleInfo window{16, 16, (i * 7) % 48, (i / 7 * 3) % 48};
    Image* image = Check(CropImage(base.get(), &window, e.get()), e, "crop").release();
    image->page.width = image->page.height = 0;
    image->page.x = image->page.y = 0;
    if (!list)
      list = ImageList(image);
    else
      AppendImageToList(&last, image);
    last = image;
  }
  const ExceptionRecord e(AcquireExceptionInfo());
  Settings info(CloneImageInfo(nullptr));
  info->adjoin = MagickTrue;
  const std::string temporary = dir + "/long.miff.part";
  if (WriteImages(info.get(), list.get(), ("miff:" + temporary).c_str(), e.get()) == MagickFalse ||
      std::rename(temporary.c_str(), (dir + "/long.miff").c_str()) != 0)
    throw std::runtime_error("cannot write " + dir + "/long.miff");
}

int main(int argc, char** argv) {
  const bool deep = argc == 3 && std::strcmp(argv[1], "--png16") == 0;
  const bool long_file = argc == 3 && std::strcmp(argv[1], "--long") == 0;
  if (argc != 2 && !deep && !long_file) {
    std::fprintf(stderr, "usage: %s [--png16 | --long] DIR\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[argc - 1];
  const MagickLibrary library;
  // Same pictures on every machine.
  SetRandomSecretKey(20240611);
  int status = 0;
  if (deep || long_file) {
    try {
      MakeDir(dir);
      if (deep)
        MakeDeep(dir);
      else
        MakeLong(dir);
    } catch (const std::exception& ex) {
      std::fprintf(stderr, "trel_bench_fixtures: %s\n", ex.what());
      status = 1;
    }
    return status;
  }
  try {
    MakeDir(dir);
    MakeDir(dir + "/png");
    MakeDir(dir + "/mixed");
    ImageList base = MakeBase(kWidth + kDriftX, kHeight + kDriftY);
    for (int i = 0; i < kFrames; ++i) {
      ImageList frame = Frame(base.get(), i, kWidth, kHeight);
      Write(frame.get(), "png24:" + Numbered(dir + "/png", i));
      if (i < kMixedFrames) {
        if (i % 3 == 2) frame = Frame(base.get(), i, kWidth * 3 / 4, kHeight * 3 / 4);
        Write(frame.get(), "png24:" + Numbered(dir + "/mixed", i));
      }
      if (i % 20 == 19) std::fprintf(stderr, "fixtures: %d/%d pictures\n", i + 1, kFrames);
    }

    // Animations: the same drifting scene at 640x480, every frame whole.
    for (const int count : kGifFrames) {
      ImageList gif;
      Image* last = nullptr;
      for (int i = 0; i < count; ++i) {
        ImageList frame = Frame(base.get(), i, 640, 480);
        frame->delay = 4;
        Image* raw = frame.release();
        if (!gif) {
          gif = ImageList(raw);
        } else {
          AppendImageToList(&last, raw);
        }
        last = raw;
      }
      Write(gif.get(), dir + (count == 100 ? std::string("/anim.gif")
                                           : "/anim" + std::to_string(count) + ".gif"));
      std::fprintf(stderr, "fixtures: GIF of %d frames\n", count);
    }

    // Small pictures: the per-call set-up weighs most against their decode.
    MakeDir(dir + "/small");
    const ExceptionRecord e(AcquireExceptionInfo());
    // Cut from a small copy of the scene: far quicker than shrinking a
    // whole frame 2000 times.
    ImageList scene =
        Check(ResizeImage(base.get(), 320, 180, LanczosFilter, 1.0, e.get()), e, "resize");
    for (int i = 0; i < kSmallPictures; ++i) {
      RectangleInfo window{64, 48, (i * 7) % 256, (i * 3) % 132};
      ImageList crop = Check(CropImage(scene.get(), &window, e.get()), e, "crop");
      crop->page.width = crop->page.height = 0;
      crop->page.x = crop->page.y = 0;
      SetImageArtifact(crop.get(), "attenuate", "0.25");
      ImageList frame = Check(AddNoiseImage(crop.get(), GaussianNoise, e.get()), e, "noise");
      frame->matte = MagickFalse;
      SetImageDepth(frame.get(), 8);
      Write(frame.get(), "png24:" + Numbered(dir + "/small", i));
    }

    FILE* done = std::fopen((dir + "/complete2").c_str(), "w");
    if (!done) throw std::runtime_error("cannot write " + dir + "/complete2");
    std::fprintf(done, "%d %dx%d png, 50/100/200 gif, %d mixed, %d small\n", kFrames, kWidth,
                 kHeight, kMixedFrames, kSmallPictures);
    std::fclose(done);
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "trel_bench_fixtures: %s\n", ex.what());
    status = 1;
  }
  return status;
}
