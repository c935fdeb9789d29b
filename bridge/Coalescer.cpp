#include "bridge/Coalescer.h"

#include <algorithm>
#include <cstdint>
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

std::optional<std::string> Coalescer::Refusal(size_t width, size_t height) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  if (width == 0 || height == 0) return "canvas " + size + " is empty";
  const MagickSizeType max_width = GetMagickResourceLimit(WidthResource);
  const MagickSizeType max_height = GetMagickResourceLimit(HeightResource);
  const MagickSizeType max_area = GetMagickResourceLimit(AreaResource);
  if (width > max_width || width > static_cast<size_t>(INT32_MAX))
    return "canvas " + size + " is wider than the width limit (" + std::to_string(max_width) + ")";
  if (height > max_height || height > static_cast<size_t>(INT32_MAX))
    return "canvas " + size + " is taller than the height limit (" + std::to_string(max_height) +
           ")";
  if (MagickSizeType{width} * height > max_area)
    return "canvas " + size + " is larger than the area limit (" + std::to_string(max_area) +
           " pixels)";
  return std::nullopt;
}

bool Coalescer::Start(const Image* first, ExceptionInfo* exception, std::string* why) {
  State& s = *state_;
  s.number = -1;
  // The canvas the library's coalescing makes: the first image's page, or
  // the image and its offset where the page gives no size.
  RectangleInfo bounds = first->page;
  if (bounds.width == 0)
    bounds.width = first->columns + static_cast<size_t>(std::max<ssize_t>(bounds.x, 0));
  if (bounds.height == 0)
    bounds.height = first->rows + static_cast<size_t>(std::max<ssize_t>(bounds.y, 0));
  if (const std::optional<std::string> refused = Refusal(bounds.width, bounds.height)) {
    if (why) *why = *refused;
    return false;
  }
  // The library's own coalescing of the first image gives the first canvas;
  // followed by an image that lies off the canvas, and so changes nothing,
  // it also gives the canvas from before the first image, which an image
  // disposed to "previous" gives back.
  ImageList pair(CloneImage(first, 0, 0, MagickTrue, exception));
  if (!pair) return false;
  pair->dispose = PreviousDispose;
  Image* away = CloneImage(first, 1, 1, MagickTrue, exception);
  if (!away) return false;
  SetImageBackgroundColor(away);
  away->page.x = static_cast<ssize_t>(bounds.width);
  away->page.y = static_cast<ssize_t>(bounds.height);
  AppendImageToList(&pair.ref(), away);
  const ImageList composed(CoalesceImages(pair.get(), exception));
  if (composed.size() != 2) return false;
  const Image* canvas = composed.at(0);
  if (!Fit(static_cast<int>(canvas->columns), static_cast<int>(canvas->rows))) {
    if (why)
      *why = "canvas " + std::to_string(canvas->columns) + "x" + std::to_string(canvas->rows) +
             " is larger than the room made for it";
    return false;
  }
  for (int k = 0; k < 2; ++k) {
    const Image* image = composed.at(k);
    if (image->columns != canvas->columns || image->rows != canvas->rows) return false;
    const PixelPacket* p = GetVirtualPixels(image, 0, 0, image->columns, image->rows, exception);
    if (!p) return false;
    std::memcpy(pixels_[k], p, sizeof(PixelPacket) * image->columns * image->rows);
    s.matte[k] = image->matte != MagickFalse;
  }
  s.canvas = 0;
  s.base = 1;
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
  s.matte[target] = s.matte[on];
  Remember(image);
  if (s.w <= 0 || s.h <= 0 || !ComposeDirectly(image, target, exception)) {
    // Each pixel depends on itself and the image's pixel over it alone, so
    // only the image's rectangle goes through the library. An image off the
    // canvas changes no pixel, but may still change its alpha setting.
    const bool off = s.w <= 0 || s.h <= 0;
    const ssize_t x = off ? 0 : s.x, y = off ? 0 : s.y;
    const auto w = off ? size_t{1} : static_cast<size_t>(s.w);
    const auto h = off ? size_t{1} : static_cast<size_t>(s.h);
    ImageList part(AcquireImage(nullptr));
    if (!part || SetImageExtent(part.get(), w, h) == MagickFalse) return false;
    PixelPacket* q = GetAuthenticPixels(part.get(), 0, 0, w, h, exception);
    if (!q) return false;
    for (size_t r = 0; r < h; ++r)
      std::memcpy(q + r * w, Row(target, y + static_cast<ssize_t>(r)) + x, sizeof(PixelPacket) * w);
    if (SyncAuthenticPixels(part.get(), exception) == MagickFalse) return false;
    part.get()->matte = s.matte[target] ? MagickTrue : MagickFalse;
    // An image with alpha goes over the canvas; one without replaces its
    // rectangle.
    if (CompositeImage(part.get(), image->matte ? OverCompositeOp : CopyCompositeOp, image,
                       image->page.x - x, image->page.y - y) == MagickFalse)
      return false;
    // What the library does to the canvas's alpha setting holds for all of
    // it: alpha switched on makes the rest opaque.
    if (!s.matte[target] && part.get()->matte) {
      std::for_each(pixels_[target], pixels_[target] + pixels,
                    [](PixelPacket& p) { p.opacity = OpaqueOpacity; });
      s.matte[target] = true;
    }
    const PixelPacket* p = GetVirtualPixels(part.get(), 0, 0, w, h, exception);
    if (!p) return false;
    for (size_t r = 0; r < h; ++r)
      std::memcpy(Row(target, y + static_cast<ssize_t>(r)) + x, p + r * w, sizeof(PixelPacket) * w);
  }
  s.number = next;
  return true;
}

bool Coalescer::ComposeDirectly(const Image* image, int target, ExceptionInfo* exception) {
  const State& s = *state_;
  if (image->colorspace != sRGBColorspace && image->colorspace != GRAYColorspace) return false;
  const auto w = static_cast<size_t>(s.w), h = static_cast<size_t>(s.h);
  const PixelPacket* p =
      GetVirtualPixels(image, s.x - image->page.x, s.y - image->page.y, w, h, exception);
  if (!p) return false;
  // Where every opacity is whole (a GIF's are), the library's Over is a
  // choice per pixel: an opaque pixel of the image replaces the canvas's; a
  // transparent one leaves it, opaque on a canvas without alpha and
  // transparent black over a transparent one. Its Copy takes the image's
  // pixels as opaque. Any other opacity is left to the library.
  const bool over = image->matte != MagickFalse;
  const bool alpha = s.matte[target];
  auto whole = [](Quantum o) { return o == OpaqueOpacity || o == TransparentOpacity; };
  if (over) {
    for (size_t i = 0; i < w * h; ++i)
      if (!whole(p[i].opacity)) return false;
    for (size_t y = 0; y < h && alpha; ++y) {
      const PixelPacket* q = Row(target, s.y + static_cast<ssize_t>(y)) + s.x;
      for (size_t x = 0; x < w; ++x)
        if (!whole(q[x].opacity)) return false;
    }
  }
  for (size_t y = 0; y < h; ++y, p += w) {
    PixelPacket* q = Row(target, s.y + static_cast<ssize_t>(y)) + s.x;
    for (size_t x = 0; x < w; ++x) {
      if (!over || p[x].opacity == OpaqueOpacity) {
        q[x] = p[x];
        q[x].opacity = OpaqueOpacity;
      } else if (!alpha) {
        q[x].opacity = OpaqueOpacity;
      } else if (q[x].opacity == TransparentOpacity) {
        q[x] = PixelPacket{0, 0, 0, TransparentOpacity};
      }
    }
  }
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
