// Images of an animation composed on their canvas one after the other, the
// way the library's coalescing does, keeping only the last composed canvas
// and what the next image is composed on. Images given in order cost one
// composition each, of the image's own rectangle. Only pixels are kept
// between calls, never a library object, in one block that processes forked
// from its owner may share (see SharedComposition).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "common/MagickApi.h"
#include "plugin/avisynth.h"

class Coalescer {
 public:
  // Bytes of a block that holds the state for canvases of up to `pixels`.
  static size_t BlockBytes(size_t pixels);

  // Kept in memory of its own, as large as the canvas needs.
  Coalescer();
  // Kept in `block` (BlockBytes(pixels), suitably aligned), which the caller
  // owns and may share: a canvas larger than `pixels` cannot be composed.
  Coalescer(void* block, size_t pixels);
  Coalescer(const Coalescer&) = delete;
  Coalescer& operator=(const Coalescer&) = delete;

  // The number of the canvas held: 0 after Start, one more after each Next;
  // -1 when none is held.
  int number() const { return state_->number; }
  void Reset() { state_->number = -1; }

  // Starts over with the first image of the animation. False (and nothing
  // held) when the library cannot compose it or its canvas is refused;
  // `why` then says which, where given.
  bool Start(const Image* first, ExceptionInfo* exception, std::string* why = nullptr);
  // Composes the next image onto what the previous one left.
  bool Next(const Image* image, ExceptionInfo* exception);

  int width() const { return state_->width; }
  int height() const { return state_->height; }
  // Stores the held canvas into the frame as CopyImageToFrame does.
  void Store(VideoFrame& frame, int pixel_type) const;

  // Why a canvas of that size is not made: the library's width, height and
  // area limits hold for canvases as for pictures read.
  static std::optional<std::string> Refusal(size_t width, size_t height);

 private:
  // All of it plain data, so that it may lie in shared memory.
  struct State {
    int number = -1;
    int width = 0;
    int height = 0;
    int canvas = 0;  // which buffer holds the last composed canvas
    int base = 0;    // and which what it was composed on (the same when not kept)
    bool matte[2] = {};
    DisposeType dispose = UndefinedDispose;  // the last image's disposal
    ssize_t x = 0, y = 0, w = 0, h = 0;      // and its rectangle, on the canvas
  };

  // The pixels follow the state in a block, on a cache line of their own.
  static constexpr size_t kStateBytes = (sizeof(State) + 63) / 64 * 64;

  // Room for a canvas of width x height in both buffers.
  bool Fit(int width, int height);
  PixelPacket* Row(int buffer, ssize_t y) const {
    return pixels_[buffer] + static_cast<size_t>(y) * static_cast<size_t>(state_->width);
  }
  void Remember(const Image* image);
  // Composes the image onto its rectangle of buffer `target` without the
  // library where the result is the library's without its arithmetic;
  // false, with nothing changed, where it is not.
  bool ComposeDirectly(const Image* image, int target, ExceptionInfo* exception);

  State own_state_;
  std::vector<PixelPacket> own_pixels_;
  bool shared_ = false;
  size_t capacity_ = 0;  // pixels each buffer holds
  State* state_;
  PixelPacket* pixels_[2] = {};
};
