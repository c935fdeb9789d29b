#include "bridge/GifFile.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/FileDescriptor.h"

namespace {

// A name the library takes as a plain path of a GIF: no format prefix, no
// image selection, no list or pipe, a .gif extension (other extensions may
// make the library read the bytes as another format).
bool PlainGifName(const std::string& name) {
  if (name.empty() || name[0] == '-' || name.find_first_of(":[]@|%*?") != std::string::npos)
    return false;
  return name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".gif") == 0;
}

GifWalk::Reader ReaderOf(int fd) {
  return [fd](uint64_t offset, uint8_t* dst, size_t n) -> size_t {
    for (;;) {
      const ssize_t got = pread(fd, dst, n, static_cast<off_t>(offset));
      if (got >= 0) return static_cast<size_t>(got);
      if (errno != EINTR) return 0;
    }
  };
}

}  // namespace

std::unique_ptr<GifFile> GifFile::Open(const char* name, MagickScope& scope, ImageList& first) {
  if (!PlainGifName(name)) return nullptr;
  std::unique_ptr<GifFile> gif(new GifFile(name));
  std::optional<ImageList> list = gif->Read(scope, 0);
  if (!list || !*list) return nullptr;
  first = std::move(*list);
  return gif;
}

int GifFile::count() const {
  std::lock_guard<std::mutex> hold(lock_);
  return static_cast<int>(walk_.count());
}

bool GifFile::partial() const {
  std::lock_guard<std::mutex> hold(lock_);
  return walk_.partial();
}

unsigned GifFile::generation() const {
  std::lock_guard<std::mutex> hold(lock_);
  return generation_;
}

std::optional<ImageList> GifFile::Read(MagickScope& scope, int k) {
  const FileDescriptor file(open(name_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat st;
  if (file.get() < 0 || fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const FileIdentity now = FileIdentity::Of(st);
  const GifWalk::Reader read = ReaderOf(file.get());

  std::vector<uint8_t> blob;
  int dispose = 0;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // The walk is kept while the file stays the same and redone when it
    // changes, so a changed file is shown as it now is.
    if (!(now == identity_) || walk_.count() == 0) {
      std::optional<GifWalk> walk = GifWalk::Walk(read);
      if (!walk) {
        walk_ = GifWalk();
        return std::nullopt;
      }
      walk_ = std::move(*walk);
      identity_ = now;
      ++generation_;
    }
    const auto count = static_cast<int64_t>(walk_.count());
    if (k < -count || k >= count) return ImageList();
    const size_t index = static_cast<size_t>(k < 0 ? count + k : k);
    blob = walk_.SingleImage(read, index);
    dispose = walk_.picture(index).dispose;
  }
  if (blob.empty()) return std::nullopt;

  ImageList list = scope.ReadBlob(blob.data(), blob.size(), "GIF");
  // What the whole file gives the image, also when its disposal comes from
  // an earlier image's control block.
  if (list) list.get()->dispose = static_cast<DisposeType>(dispose);
  return list;
}
