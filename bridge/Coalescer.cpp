#include "bridge/Coalescer.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "bridge/PixelTransfer.h"
#include "common/ImageList.h"

bool Coalescer::Start(const Image* first, ExceptionInfo* exception) {
  number_ = -1;
  // The first canvas is the library's own: its background, its size.
  ImageList alone(CloneImage(first, 0, 0, MagickTrue, exception));
  if (!alone) return false;
  ImageList composed(CoalesceImages(alone.get(), exception));
  if (!composed) return false;
  width_ = static_cast<int>(composed.get()->columns);
  height_ = static_cast<int>(composed.get()->rows);
  if (!FromImage(composed.get(), canvas_, exception)) return false;
  base_ = canvas_;
  Remember(first);
  number_ = 0;
  return true;
}

void Coalescer::Remember(const Image* image) {
  dispose_ = image->dispose;
  // The rectangle the image covered, cut to the canvas.
  x_ = image->page.x;
  y_ = image->page.y;
  w_ = static_cast<ssize_t>(image->columns);
  h_ = static_cast<ssize_t>(image->rows);
  if (x_ < 0) w_ += x_, x_ = 0;
  if (y_ < 0) h_ += y_, y_ = 0;
  w_ = std::min<ssize_t>(w_, width_ - x_);
  h_ = std::min<ssize_t>(h_, height_ - y_);
}

bool Coalescer::Next(const Image* image, ExceptionInfo* exception) {
  if (number_ < 0) return false;
  const int next = number_ + 1;
  number_ = -1;
  // What the previous image leaves for this one: itself, unless it asked for
  // the canvas from before it back; its rectangle cleared to transparent if
  // it asked for the background. The last canvas is rewritten whole below,
  // so it is taken over rather than copied.
  if (dispose_ != PreviousDispose) std::swap(base_, canvas_);
  if (dispose_ == BackgroundDispose && w_ > 0 && h_ > 0) {
    if (!base_.matte) {
      for (PixelPacket& p : base_.pixels) p.opacity = OpaqueOpacity;
      base_.matte = true;
    }
    for (ssize_t y = y_; y < y_ + h_; ++y)
      for (ssize_t x = x_; x < x_ + w_; ++x)
        base_.pixels[static_cast<size_t>(y) * width_ + x].opacity = TransparentOpacity;
  }
  ImageList target(ToImage(base_, true, exception));
  if (!target) return false;
  // An image with alpha goes over the canvas; one without replaces its
  // rectangle.
  if (CompositeImage(target.get(), image->matte ? OverCompositeOp : CopyCompositeOp, image,
                     image->page.x, image->page.y) == MagickFalse)
    return false;
  if (!FromImage(target.get(), canvas_, exception)) return false;
  Remember(image);
  number_ = next;
  return true;
}

Image* Coalescer::ToImage(const Canvas& canvas, bool matte, ExceptionInfo* exception) const {
  ImageList image(AcquireImage(nullptr));
  if (!image) return nullptr;
  if (SetImageExtent(image.get(), static_cast<size_t>(width_), static_cast<size_t>(height_)) ==
      MagickFalse)
    return nullptr;
  for (int y = 0; y < height_; ++y) {
    PixelPacket* q =
        GetAuthenticPixels(image.get(), 0, y, static_cast<size_t>(width_), 1, exception);
    if (!q) return nullptr;
    std::memcpy(q, &canvas.pixels[static_cast<size_t>(y) * width_],
                sizeof(PixelPacket) * static_cast<size_t>(width_));
    if (SyncAuthenticPixels(image.get(), exception) == MagickFalse) return nullptr;
  }
  image.get()->matte = matte ? MagickTrue : MagickFalse;
  return image.release();
}

bool Coalescer::FromImage(const Image* image, Canvas& canvas, ExceptionInfo* exception) const {
  canvas.pixels.resize(static_cast<size_t>(width_) * static_cast<size_t>(height_));
  for (int y = 0; y < height_; ++y) {
    const PixelPacket* p = GetVirtualPixels(image, 0, y, static_cast<size_t>(width_), 1, exception);
    if (!p) return false;
    std::memcpy(&canvas.pixels[static_cast<size_t>(y) * width_], p,
                sizeof(PixelPacket) * static_cast<size_t>(width_));
  }
  canvas.matte = image->matte != MagickFalse;
  return true;
}

void Coalescer::Store(VideoFrame& frame, ExceptionInfo* exception) const {
  ImageList image(number_ >= 0 ? ToImage(canvas_, canvas_.matte, exception) : nullptr);
  if (image)
    CopyImageToFrame(image.get(), frame, exception);
  else
    ClearFrame(frame);
}
