/*
 * Frees, counts and indexes the owned list, a null head standing for an empty one.
 */
#include "common/ImageList.h"

ImageList& ImageList::operator=(ImageList&& o) noexcept {
  // Moving onto itself would otherwise destroy the list and lose it.
  if (this != &o) {
    if (list_) DestroyImageList(list_);
    list_ = o.list_;
    o.list_ = nullptr;
  }
  return *this;
}

ImageList::~ImageList() {
  if (list_) DestroyImageList(list_);
}

size_t ImageList::size() const { return list_ ? GetImageListLength(list_) : 0; }

Image* ImageList::at(ptrdiff_t n) const {
  const auto len = static_cast<ptrdiff_t>(size());
  // With three images, -1 gives index 2, while -4 and 3 give null.
  if (n < -len || n >= len) return nullptr;
  return GetImageFromList(list_, n < 0 ? len + n : n);
}
