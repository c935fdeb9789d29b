// The host's frames and their buffers. The plug-in only counts them, so
// they are never freed at their last release: a frame or buffer whose count
// is 0 is free and is handed out again; all of them are freed with the pool.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "host/FrameMemory.h"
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
  // without, only the bytes past each row's end are cleared. The frame
  // records pixel_type as the real host's frames do.
  PVideoFrame New(int row_size, int height, int pitch, std::optional<uint8_t> fill,
                  int pixel_type = CS_BGR32);

  // Another view into src's buffer.
  PVideoFrame View(const PVideoFrame& src, int rel_offset, int pitch, int row_size, int height);

  // New buffers come from `memory` from now on (the heap when null); free
  // buffers are given back at once, those in use when they are remade or
  // the pool goes. The memory must outlive the pool.
  void UseMemory(FrameMemory* memory);

 private:
  struct Buffer {
    std::unique_ptr<VideoFrameBuffer> vfb;
    FrameMemory* from = nullptr;
  };
  VideoFrame* FreeFrame();
  VideoFrameBuffer* FreeBuffer(size_t bytes);
  static void Release(Buffer& b);

  std::mutex lock_;
  FrameMemory* memory_ = nullptr;
  std::vector<std::unique_ptr<VideoFrame>> frames_;
  std::vector<Buffer> buffers_;
};

}  // namespace trel::host
