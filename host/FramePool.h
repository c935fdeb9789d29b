// The host's frames and their buffers. The plug-in only counts them, so
// they are never freed at their last release: a frame or buffer whose count
// is 0 is free and is handed out again; all of them are freed with the pool.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "plugin/avisynth.h"

namespace trel::host {

class FramePool {
 public:
  FramePool() = default;
  FramePool(const FramePool&) = delete;
  FramePool& operator=(const FramePool&) = delete;
  ~FramePool();

  // A frame with its own buffer of pitch x height bytes, counted once for
  // the PVideoFrame that takes it. With `fill` every byte starts as it;
  // without, only the bytes past each row's end are cleared.
  PVideoFrame New(int row_size, int height, int pitch, std::optional<uint8_t> fill);

  // Another view into src's buffer.
  PVideoFrame View(const PVideoFrame& src, int rel_offset, int pitch, int row_size, int height);

  // Frames still held by someone (a leak when the pool goes away).
  size_t FramesInUse() const;

 private:
  VideoFrame* FreeFrame();
  VideoFrameBuffer* FreeBuffer(size_t bytes);

  mutable std::mutex lock_;
  std::vector<std::unique_ptr<VideoFrame>> frames_;
  std::vector<std::unique_ptr<VideoFrameBuffer>> buffers_;
};

}  // namespace trel::host
