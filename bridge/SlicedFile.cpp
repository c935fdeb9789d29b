#include "bridge/SlicedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/FileDescriptor.h"

namespace {

// The formats whose coders report, after each image, their place one byte
// into the next image's header, and whose images each carry a whole header
// of their own, with the byte each must begin with.
struct Sliceable {
  const char* magick;
  char first;
};
constexpr Sliceable kSliceable[] = {{"MIFF", 'i'}, {"PBM", 'P'}, {"PGM", 'P'}, {"PPM", 'P'},
                                    {"PNM", 'P'},  {"PAM", 'P'}, {"PFM", 'P'}};

const Sliceable* SliceableOf(const char* magick) {
  for (const Sliceable& s : kSliceable)
    if (std::strcmp(s.magick, magick) == 0) return &s;
  return nullptr;
}

// A name the library takes as a plain path: no format prefix, no image
// selection, no list or pipe.
bool PlainName(const std::string& name) {
  return !name.empty() && name[0] != '-' && name.find_first_of(":[]@|%*?") == std::string::npos;
}

bool ReadAt(int fd, uint64_t offset, uint8_t* dst, size_t n) {
  while (n > 0) {
    const ssize_t got = pread(fd, dst, n, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    dst += got;
    offset += static_cast<uint64_t>(got);
    n -= static_cast<size_t>(got);
  }
  return true;
}

// What tells an image from another read of the same bytes gone wrong: its
// size, place, disposal, alpha setting and every pixel, folded into 64 bits.
uint64_t Digest(const Image* image) {
  uint64_t h = 0xcbf29ce484222325u;
  auto mix = [&h](uint64_t v) { h = (h ^ v) * 0x100000001b3u; };
  mix(image->columns);
  mix(image->rows);
  mix(static_cast<uint64_t>(image->page.x));
  mix(static_cast<uint64_t>(image->page.y));
  mix(image->page.width);
  mix(image->page.height);
  mix(static_cast<uint64_t>(image->dispose) << 1 | (image->matte != MagickFalse));
  ExceptionInfo* exception = AcquireExceptionInfo();
  for (size_t y = 0; y < image->rows; ++y) {
    const PixelPacket* p =
        GetVirtualPixels(image, 0, static_cast<ssize_t>(y), image->columns, 1, exception);
    if (!p) {
      mix(~uint64_t{0});
      continue;
    }
    static_assert(sizeof(PixelPacket) == 8, "a pixel is four 16-bit samples");
    for (size_t x = 0; x < image->columns; ++x) {
      uint64_t v;
      std::memcpy(&v, p + x, sizeof v);
      mix(v);
    }
  }
  DestroyExceptionInfo(exception);
  return h;
}

}  // namespace

SlicedFile::Watch::Watch(MagickScope& scope) : scope_(scope) {
  SetImageInfoProgressMonitor(scope_.settings(), &Progress, this);
}

SlicedFile::Watch::~Watch() { SetImageInfoProgressMonitor(scope_.settings(), nullptr, nullptr); }

MagickBooleanType SlicedFile::Watch::Progress(const char* tag, MagickOffsetType offset,
                                              MagickSizeType, void* watch) {
  // "Load/Images/NAME" after each image; "Load/Image/NAME" for rows.
  if (std::strncmp(tag, "Load/Images/", 12) == 0 && offset > 0)
    static_cast<Watch*>(watch)->starts_.push_back(static_cast<uint64_t>(offset) - 1);
  return MagickTrue;
}

std::unique_ptr<SlicedFile> SlicedFile::Make(const char* name, const ImageList& whole,
                                             std::vector<uint64_t> starts) {
  const size_t count = whole.size();
  const Sliceable* sliceable = count > 1 ? SliceableOf(whole->magick) : nullptr;
  if (!sliceable || !PlainName(name) || starts.size() != count) return nullptr;
  const FileDescriptor file(open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat st;
  if (file.get() < 0 || fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  starts.push_back(static_cast<uint64_t>(st.st_size));
  for (size_t k = 0; k < count; ++k) {
    uint8_t first = 0;
    if (starts[k] >= starts[k + 1] || !ReadAt(file.get(), starts[k], &first, 1) ||
        first != static_cast<uint8_t>(sliceable->first))
      return nullptr;
  }
  // Each slice must give alone the image the whole read gave: what a
  // header leaves out must not have come from the image before it. Checked
  // on every read, so that no frame shows anything else.
  std::vector<uint64_t> digests;
  for (const Image* image = whole.get(); image; image = GetNextImageInList(image))
    digests.push_back(Digest(image));
  return std::unique_ptr<SlicedFile>(new SlicedFile(name, sliceable->magick, FileIdentity::Of(st),
                                                    std::move(starts), std::move(digests)));
}

std::optional<std::vector<uint8_t>> SlicedFile::Slice(size_t k) const {
  const FileDescriptor file(open(name_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat st;
  if (file.get() < 0 || fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      FileIdentity::Of(st) != identity_ || k + 1 >= starts_.size())
    return std::nullopt;
  std::vector<uint8_t> bytes(static_cast<size_t>(starts_[k + 1] - starts_[k]));
  if (!ReadAt(file.get(), starts_[k], bytes.data(), bytes.size())) return std::nullopt;
  return bytes;
}

std::optional<ImageList> SlicedFile::Read(MagickScope& scope, size_t k) const {
  if (given_up_.load(std::memory_order_relaxed)) return std::nullopt;
  const std::optional<std::vector<uint8_t>> bytes = Slice(k);
  if (!bytes) return std::nullopt;
  ImageList alone = scope.ReadBlob(bytes->data(), bytes->size(), magick_.c_str());
  if (!alone) return alone;
  if (alone.size() == 1 && Digest(alone.get()) == digests_[k]) return alone;
  // This file's images do not stand alone: read it the usual way.
  given_up_.store(true, std::memory_order_relaxed);
  return std::nullopt;
}
