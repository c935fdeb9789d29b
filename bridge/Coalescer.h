// Images of an animation composed on their canvas one after the other, the
// way the library's coalescing does, keeping only the last composed canvas
// and what the next image is composed on. Images given in order cost one
// composition each. Only pixels are kept between calls, never a library
// object.
#pragma once

#include <sys/types.h>

#include <vector>

#include "common/MagickApi.h"
#include "plugin/avisynth.h"

class Coalescer {
 public:
  // The number of the canvas held: 0 after Start, one more after each Next;
  // -1 when none is held.
  int number() const { return number_; }
  void Reset() { number_ = -1; }

  // Starts over with the first image of the animation. False (and nothing
  // held) when the library cannot compose it.
  bool Start(const Image* first, ExceptionInfo* exception);
  // Composes the next image onto what the previous one left.
  bool Next(const Image* image, ExceptionInfo* exception);

  int width() const { return width_; }
  int height() const { return height_; }
  // Stores the held canvas into the frame as CopyImageToFrame does.
  void Store(VideoFrame& frame, ExceptionInfo* exception) const;

 private:
  struct Canvas {
    std::vector<PixelPacket> pixels;
    bool matte = false;
  };

  // A library image holding the canvas's pixels, with alpha or without, or
  // null; the caller destroys it.
  Image* ToImage(const Canvas& canvas, bool matte, ExceptionInfo* exception) const;
  bool FromImage(const Image* image, Canvas& canvas, ExceptionInfo* exception) const;
  void Remember(const Image* image);

  int number_ = -1;
  int width_ = 0;
  int height_ = 0;
  Canvas canvas_;                           // the last composed canvas
  Canvas base_;                             // what the last image was composed on
  DisposeType dispose_ = UndefinedDispose;  // the last image's disposal
  ssize_t x_ = 0, y_ = 0, w_ = 0, h_ = 0;   // and its rectangle, on the canvas
};
