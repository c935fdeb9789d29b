// Owner of a library image list: destroys the whole list when it goes out
// of scope, so no path out of a call can leak it.
#pragma once

#include <cstddef>

#include "common/MagickApi.h"

class ImageList {
 public:
  ImageList() = default;
  explicit ImageList(Image* list) : list_(list) {}
  ImageList(ImageList&& o) noexcept : list_(o.list_) { o.list_ = nullptr; }
  ImageList& operator=(ImageList&& o) noexcept;
  ImageList(const ImageList&) = delete;
  ImageList& operator=(const ImageList&) = delete;
  ~ImageList();

  explicit operator bool() const { return list_ != nullptr; }
  Image* get() const { return list_; }
  Image* operator->() const { return list_; }
  // Gives the list up to the caller, who then owns it.
  Image* release() {
    Image* list = list_;
    list_ = nullptr;
    return list;
  }
  // The caller takes over the list (for calls that may replace it).
  Image*& ref() { return list_; }
  size_t size() const;
  // Image n counting from 0; a negative n counts back from the last.
  // Null when n lies outside the list.
  Image* at(ptrdiff_t n) const;

 private:
  Image* list_ = nullptr;
};
