#include "bridge/DirectRead.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "bridge/CodecLimits.h"
#include "bridge/JpegDecoder.h"
#include "bridge/PngDecoder.h"
#include "common/MagickApi.h"
#include "common/MagickLibrary.h"

namespace {

enum class Codec { kNone, kPng, kJpeg };

// Larger files are left to the library rather than held in memory whole.
constexpr off_t kMaxFileBytes = off_t{256} << 20;

// The codec a plain path's extension names. Anything the library may read
// otherwise than as that path gives none: a format prefix ("png:"), an
// image selection ("[0]"), standard input, "@" lists, "~" and the printf
// conversions it may expand.
Codec CodecOf(const char* name) {
  if (!*name || std::strcmp(name, "-") == 0 || *name == '@' || *name == '~' ||
      std::strpbrk(name, ":[%"))
    return Codec::kNone;
  const char* slash = std::strrchr(name, '/');
  const char* dot = std::strrchr(slash ? slash : name, '.');
  if (!dot) return Codec::kNone;
  if (strcasecmp(dot, ".png") == 0) return Codec::kPng;
  if (strcasecmp(dot, ".jpg") == 0 || strcasecmp(dot, ".jpeg") == 0 || strcasecmp(dot, ".jpe") == 0)
    return Codec::kJpeg;
  return Codec::kNone;
}

// The policy's word on reading the file with the coder, under the name the
// library would be handed, and the library's picture bounds. The library
// matches path rules against that name and the real path it leads to, the
// file's own, so the name the script gave is not asked apart: the library
// never sees it, and each path look-up resolves its path anew (a readlink
// a folder, on every frame). Its locks are taken only for these look-ups;
// the decoding itself holds none.
bool Permitted(const OpenedName& opened, Codec codec, CodecLimits& limits) {
  const MagickLibrary library;
  if (!library.policy_applied()) return false;
  const char* coder = codec == Codec::kPng ? "PNG" : "JPEG";
  if (!IsRightsAuthorized(PathPolicyDomain, ReadPolicyRights, opened.library_name().c_str()) ||
      !IsRightsAuthorized(CoderPolicyDomain, ReadPolicyRights, coder) ||
      !IsRightsAuthorized(ModulePolicyDomain, ReadPolicyRights, coder))
    return false;
  limits.width = GetMagickResourceLimit(WidthResource);
  limits.height = GetMagickResourceLimit(HeightResource);
  limits.area = GetMagickResourceLimit(AreaResource);
  return true;
}

// The whole of the regular file the gate opened, from its start whatever
// the descriptor's offset, at the size the gate's check found.
// Not zeroed first: every byte is read into.
struct FileBytes {
  std::unique_ptr<uint8_t[]> data;
  size_t size = 0;
};

bool ReadWhole(const OpenedName& opened, FileBytes& bytes) {
  const struct stat& st = opened.status();
  if (!S_ISREG(st.st_mode) || st.st_size > kMaxFileBytes) return false;
  const int fd = opened.fd();
  bytes.size = static_cast<size_t>(st.st_size);
  bytes.data.reset(new uint8_t[bytes.size]);
  size_t done = 0;
  while (done < bytes.size) {
    const ssize_t n =
        pread(fd, bytes.data.get() + done, bytes.size - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  // A file that shrank (above) or grew since the gate's check is still
  // being written: the library then reads it as it finds it.
  uint8_t more;
  return pread(fd, &more, 1, static_cast<off_t>(done)) == 0;
}

}  // namespace

DirectRead::DirectRead() {
  const char* off = std::getenv("TREL_NO_DIRECT_READ");
  enabled_ = !off || !*off || std::strcmp(off, "0") == 0;
}

bool DirectRead::Decode(const char* name, const OpenedName& opened, int pixel_type, bool upright,
                        VideoFrame& frame) const {
  if (!enabled_ || pixel_type != CS_BGR32 || opened.refusal() || opened.fd() < 0 ||
      opened.path() != name)
    return false;
  const Codec codec = CodecOf(name);
  CodecLimits limits;
  if (codec == Codec::kNone || !Permitted(opened, codec, limits)) return false;
  FileBytes bytes;
  if (!ReadWhole(opened, bytes)) return false;
  if (codec == Codec::kPng) return PngDecoder::Decode(bytes.data.get(), bytes.size, limits, frame);
  return JpegDecoder::Decode(bytes.data.get(), bytes.size, limits, upright, frame);
}
