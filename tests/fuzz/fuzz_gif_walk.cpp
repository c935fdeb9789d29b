// The GIF block walk over arbitrary bytes. Whatever it accepts must be
// consistent: blocks in file order and inside the file, each image block an
// image descriptor, each control block a graphic control extension, the same
// result when the bytes arrive in short reads, and a one-image GIF for each
// image that walks to that single image again.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "bridge/GifWalk.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::optional<GifWalk> walk = GifWalk::Walk(data, size);

  // Reads of at most a few bytes each, the count taken from the data.
  const size_t step = size > 0 ? 1 + data[size - 1] % 7 : 1;
  const GifWalk::Reader short_reads = [&](uint64_t offset, uint8_t* dst, size_t n) -> size_t {
    if (offset >= size) return 0;
    const size_t k = std::min<uint64_t>({n, step, size - offset});
    std::memcpy(dst, data + offset, k);
    return k;
  };
  const std::optional<GifWalk> again = GifWalk::Walk(short_reads);
  Check(walk.has_value() == again.has_value());
  if (!walk) return 0;
  Check(walk->count() == again->count() && walk->head_size() == again->head_size());

  Check(walk->count() > 0 && walk->head_size() >= 13 && walk->head_size() <= size);
  uint64_t end = walk->head_size();
  for (size_t k = 0; k < walk->count(); ++k) {
    const GifWalk::Picture& p = walk->picture(k);
    const GifWalk::Picture& q = again->picture(k);
    Check(p.control.offset == q.control.offset && p.control.size == q.control.size &&
          p.image.offset == q.image.offset && p.image.size == q.image.size);
    if (p.control.size) {
      Check(p.control.offset >= end && p.control.offset + p.control.size <= p.image.offset);
      Check(data[p.control.offset] == 0x21 && data[p.control.offset + 1] == 0xF9);
      Check(p.control.size == 8 && data[p.control.offset + 2] == 4);
    }
    Check(p.image.offset >= end && p.image.size >= 12 && p.image.offset + p.image.size <= size);
    Check(data[p.image.offset] == 0x2C);
    Check(p.dispose == q.dispose && p.dispose < 64);
    end = p.image.offset + p.image.size;

    if (k < 8) {
      const std::vector<uint8_t> one = walk->SingleImage(short_reads, k);
      Check(one.size() == walk->head_size() + p.control.size + p.image.size + 1);
      const std::optional<GifWalk> single = GifWalk::Walk(one.data(), one.size());
      Check(single && single->count() == 1 && single->picture(0).control.size == p.control.size);
      Check(std::memcmp(one.data() + single->picture(0).image.offset, data + p.image.offset,
                        p.image.size) == 0);
    }
  }
  Check(end < size && (data[end] == 0x21 || data[end] == 0x3B));
  return 0;
}
