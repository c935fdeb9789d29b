#include "bridge/GifWalk.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Buffered sequential access over the reader: sub-blocks are at most 256
// bytes apart, so the walk touches the file in large reads only.
class Cursor {
 public:
  explicit Cursor(const GifWalk::Reader& read) : read_(read) {}

  uint64_t offset() const { return offset_; }

  // Copies n bytes (dst may be null to skip them); false at the end.
  bool Take(uint8_t* dst, size_t n) {
    while (n > 0) {
      if (offset_ < start_ || offset_ >= start_ + filled_) {
        start_ = offset_;
        filled_ = read_(start_, buffer_, sizeof buffer_);
        if (filled_ == 0) return false;
      }
      const size_t from = static_cast<size_t>(offset_ - start_);
      const size_t k = std::min(n, filled_ - from);
      if (dst) {
        std::memcpy(dst, buffer_ + from, k);
        dst += k;
      }
      offset_ += k;
      n -= k;
    }
    return true;
  }

  bool Byte(uint8_t& b) { return Take(&b, 1); }

  // Sub-blocks up to and including the zero-length terminator.
  bool SkipSubBlocks() {
    for (uint8_t n; Byte(n);) {
      if (n == 0) return true;
      if (!Take(nullptr, n)) return false;
    }
    return false;
  }

 private:
  const GifWalk::Reader& read_;
  uint8_t buffer_[64 * 1024];
  uint64_t start_ = 0;
  size_t filled_ = 0;
  uint64_t offset_ = 0;
};

uint64_t TableSize(uint8_t packed) { return (packed & 0x80) ? 3u * (2u << (packed & 7)) : 0; }

}  // namespace

std::optional<GifWalk> GifWalk::Walk(const Reader& read) {
  auto cursor = std::make_unique<Cursor>(read);
  Cursor& in = *cursor;
  uint8_t head[13];
  if (!in.Take(head, sizeof head)) return std::nullopt;
  if (std::memcmp(head, "GIF87a", 6) != 0 && std::memcmp(head, "GIF89a", 6) != 0)
    return std::nullopt;
  if (!in.Take(nullptr, TableSize(head[10]))) return std::nullopt;

  GifWalk walk;
  walk.head_size_ = in.offset();
  Block control;
  int dispose = 0;
  for (;;) {
    const uint64_t at = in.offset();
    uint8_t introducer;
    if (!in.Byte(introducer)) return std::nullopt;
    if (introducer == 0x3B) break;
    if (introducer == 0x21) {
      uint8_t label;
      if (!in.Byte(label)) return std::nullopt;
      if (label == 0xF9) {
        // Size 4, flags, delay, transparent index, terminator: the shape
        // whose fields are known to be read as here.
        uint8_t c[6];
        if (!in.Take(c, sizeof c) || c[0] != 4 || c[5] != 0) return std::nullopt;
        // Two before one image: the library's reader keeps a transparent
        // index from the first where the second sets none, which one block
        // handed over alone would not show.
        if (control.size != 0) return std::nullopt;
        control = {at, in.offset() - at};
        dispose = c[1] >> 2;
        continue;
      }
      if (!in.SkipSubBlocks()) return std::nullopt;
      continue;
    }
    if (introducer != 0x2C) return std::nullopt;
    uint8_t d[9];
    if (!in.Take(d, sizeof d)) return std::nullopt;
    const unsigned width = d[4] | d[5] << 8;
    const unsigned height = d[6] | d[7] << 8;
    if (width == 0 || height == 0) return std::nullopt;
    const unsigned left = d[0] | d[1] << 8, top = d[2] | d[3] << 8;
    const unsigned screen_width = head[6] | head[7] << 8, screen_height = head[8] | head[9] << 8;
    if (left != 0 || top != 0 || width < screen_width || height < screen_height)
      walk.partial_ = true;
    uint8_t code_size;
    if (!in.Take(nullptr, TableSize(d[8])) || !in.Byte(code_size) || code_size > 11 ||
        !in.SkipSubBlocks())
      return std::nullopt;
    walk.pictures_.push_back({control, {at, in.offset() - at}, dispose});
    control = {};
  }
  if (walk.pictures_.empty()) return std::nullopt;
  return walk;
}

std::optional<GifWalk> GifWalk::Walk(const uint8_t* data, size_t size) {
  return Walk([data, size](uint64_t offset, uint8_t* dst, size_t n) -> size_t {
    if (offset >= size) return 0;
    const size_t k = std::min<uint64_t>(n, size - offset);
    std::memcpy(dst, data + offset, k);
    return k;
  });
}

std::vector<uint8_t> GifWalk::SingleImage(const Reader& read, size_t k) const {
  const Picture& p = pictures_.at(k);
  std::vector<uint8_t> out(head_size_ + p.control.size + p.image.size + 1);
  auto fill = [&](uint64_t offset, uint64_t size, uint8_t* dst) {
    while (size > 0) {
      const size_t got = read(offset, dst, static_cast<size_t>(size));
      if (got == 0) return false;
      offset += got;
      dst += got;
      size -= got;
    }
    return true;
  };
  uint8_t* dst = out.data();
  if (!fill(0, head_size_, dst) || !fill(p.control.offset, p.control.size, dst + head_size_) ||
      !fill(p.image.offset, p.image.size, dst + head_size_ + p.control.size))
    return {};
  out.back() = 0x3B;
  return out;
}
