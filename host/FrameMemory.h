// Where a FramePool keeps its buffers. The heap by default; the command's
// workers keep theirs in memory the command can read, so that a finished
// frame is handed over without a copy.
#pragma once

#include <cstddef>
#include <cstdint>

namespace trel::host {

class FrameMemory {
 public:
  virtual ~FrameMemory() = default;
  // At least `bytes` bytes, 64-byte aligned. Raises std::bad_alloc or
  // std::runtime_error when there is no more.
  virtual uint8_t* Take(size_t bytes) = 0;
  // Memory from Take with the same `bytes`.
  virtual void Give(uint8_t* data, size_t bytes) = 0;
};

}  // namespace trel::host
