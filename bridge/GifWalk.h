// The block structure of a GIF file, found without decoding any image:
// header, logical screen, global colour table, then each image's extension
// blocks and image block, up to the trailer. It lets one image be handed to
// the library alone, so that image k costs one decode and not k + 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class GifWalk {
 public:
  // Reads up to n bytes at an offset and returns how many it read.
  using Reader = std::function<size_t(uint64_t offset, uint8_t* dst, size_t n)>;

  struct Block {
    uint64_t offset = 0;
    uint64_t size = 0;
  };
  struct Picture {
    Block control;  // the graphic control extension before it; size 0 if none
    Block image;    // image descriptor, local table, data sub-blocks, terminator
    // The disposal the library gives the image: from the last control block
    // before it, which need not be its own (the library carries it over to
    // images without one, unlike transparency).
    int dispose = 0;
  };

  // Nothing when the bytes are not a GIF this walk understands in full: a
  // wrong signature, an unknown block, a control block of another shape
  // than the usual four bytes or two before one image, an image of zero
  // size, no image, or a file that ends before its trailer.
  static std::optional<GifWalk> Walk(const Reader& read);
  static std::optional<GifWalk> Walk(const uint8_t* data, size_t size);

  size_t count() const { return pictures_.size(); }
  const Picture& picture(size_t k) const { return pictures_[k]; }
  // Header, logical screen and global colour table.
  uint64_t head_size() const { return head_size_; }
  // Whether some image is smaller than the screen or placed off its origin.
  bool partial() const { return partial_; }

  // A GIF of image k alone: the head, image k's graphic control block, its
  // image block and a trailer. Empty when the reader comes up short.
  std::vector<uint8_t> SingleImage(const Reader& read, size_t k) const;

 private:
  uint64_t head_size_ = 0;
  bool partial_ = false;
  std::vector<Picture> pictures_;
};
