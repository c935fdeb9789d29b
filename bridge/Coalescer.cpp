#include "bridge/Coalescer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "bridge/PixelTransfer.h"
#include "common/ImageList.h"

size_t Coalescer::BlockBytes(size_t pixels) {
  return kStateBytes + 2 * pixels * sizeof(PixelPacket);
}

Coalescer::Coalescer() : state_(&own_state_) {}

Coalescer::Coalescer(void* block, size_t pixels)
    : shared_(true), capacity_(pixels), state_(new (block) State) {
  auto* first = reinterpret_cast<PixelPacket*>(static_cast<unsigned char*>(block) + kStateBytes);
  pixels_[0] = first;
  pixels_[1] = first + pixels;
}

bool Coalescer::Fit(int width, int height) {
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (pixels > capacity_) {
    if (shared_) return false;
    own_pixels_.assign(2 * pixels, PixelPacket{});
    capacity_ = pixels;
    pixels_[0] = own_pixels_.data();
    pixels_[1] = own_pixels_.data() + pixels;
  }
  state_->width = width;
  state_->height = height;
  return true;
}

bool Coalescer::Start(const Image* first, ExceptionInfo* exception) {
  State& s = *state_;
  s.number = -1;
  // The first canvas is the library's own: its background, its size.
  ImageList alone(CloneImage(first, 0, 0, MagickTrue, exception));
  if (!alone) return false;
  ImageList composed(CoalesceImages(alone.get(), exception));
  if (!composed) return false;
  const Image* canvas = composed.get();
  if (!Fit(static_cast<int>(canvas->columns), static_cast<int>(canvas->rows))) return false;
  const PixelPacket* p = GetVirtualPixels(canvas, 0, 0, canvas->columns, canvas->rows, exception);
  if (!p) return false;
  std::memcpy(pixels_[0], p, sizeof(PixelPacket) * canvas->columns * canvas->rows);
  // What the first image was composed on counts as the canvas itself.
  s.canvas = s.base = 0;
  s.matte[0] = canvas->matte != MagickFalse;
  Remember(first);
  s.number = 0;
  return true;
}

void Coalescer::Remember(const Image* image) {
  State& s = *state_;
  s.dispose = image->dispose;
  // The rectangle the image covers, cut to the canvas.
  s.x = image->page.x;
  s.y = image->page.y;
  s.w = static_cast<ssize_t>(image->columns);
  s.h = static_cast<ssize_t>(image->rows);
  if (s.x < 0) s.w += s.x, s.x = 0;
  if (s.y < 0) s.h += s.y, s.y = 0;
  s.w = std::min<ssize_t>(s.w, s.width - s.x);
  s.h = std::min<ssize_t>(s.h, s.height - s.y);
}

bool Coalescer::Next(const Image* image, ExceptionInfo* exception) {
  State& s = *state_;
  if (s.number < 0) return false;
  const int next = s.number + 1;
  s.number = -1;
  // What the previous image leaves for this one: itself, unless it asked for
  // the canvas from before it back; its rectangle cleared to transparent if
  // it asked for the background.
  const int on = s.dispose == PreviousDispose ? s.base : s.canvas;
  const size_t pixels = static_cast<size_t>(s.width) * static_cast<size_t>(s.height);
  if (s.dispose == BackgroundDispose && s.w > 0 && s.h > 0) {
    if (!s.matte[on]) {
      std::for_each(pixels_[on], pixels_[on] + pixels,
                    [](PixelPacket& p) { p.opacity = OpaqueOpacity; });
      s.matte[on] = true;
    }
    for (ssize_t y = s.y; y < s.y + s.h; ++y)
      for (PixelPacket* p = Row(on, y) + s.x; p != Row(on, y) + s.x + s.w; ++p)
        p->opacity = TransparentOpacity;
  }
  // Composed in place, unless this image will ask for what it is composed
  // on back.
  const int target = image->dispose == PreviousDispose ? 1 - on : on;
  if (target != on) std::memcpy(pixels_[target], pixels_[on], sizeof(PixelPacket) * pixels);
  s.base = on;
  s.canvas = target;
  s.matte[target] = true;
  Remember(image);
  if (s.w > 0 && s.h > 0) {
    // Each pixel depends on itself and the image's pixel over it alone, so
    // only the image's rectangle goes through the library.
    const auto w = static_cast<size_t>(s.w), h = static_cast<size_t>(s.h);
    ImageList part(AcquireImage(nullptr));
    if (!part || SetImageExtent(part.get(), w, h) == MagickFalse) return false;
    PixelPacket* q = GetAuthenticPixels(part.get(), 0, 0, w, h, exception);
    if (!q) return false;
    for (size_t y = 0; y < h; ++y)
      std::memcpy(q + y * w, Row(target, s.y + static_cast<ssize_t>(y)) + s.x,
                  sizeof(PixelPacket) * w);
    if (SyncAuthenticPixels(part.get(), exception) == MagickFalse) return false;
    part.get()->matte = MagickTrue;
    // An image with alpha goes over the canvas; one without replaces its
    // rectangle.
    if (CompositeImage(part.get(), image->matte ? OverCompositeOp : CopyCompositeOp, image,
                       image->page.x - s.x, image->page.y - s.y) == MagickFalse)
      return false;
    const PixelPacket* p = GetVirtualPixels(part.get(), 0, 0, w, h, exception);
    if (!p) return false;
    for (size_t y = 0; y < h; ++y)
      std::memcpy(Row(target, s.y + static_cast<ssize_t>(y)) + s.x, p + y * w,
                  sizeof(PixelPacket) * w);
  }
  s.number = next;
  return true;
}

void Coalescer::Store(VideoFrame& frame, int pixel_type) const {
  const State& s = *state_;
  if (s.number >= 0)
    StorePixels(pixels_[s.canvas], static_cast<size_t>(s.width), static_cast<size_t>(s.height),
                s.matte[s.canvas], pixel_type, frame);
  else
    ClearFrame(frame);
}
