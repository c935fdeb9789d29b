// Memory that holds one frame on its way from a worker to the command:
// mapped shared and anonymous before the worker is forked, so that the
// worker writes the very pages the command then reads.
#pragma once

#include <cstddef>
#include <cstdint>

namespace trel::cli {

class FrameSlot {
 public:
  // Raises std::runtime_error when the system refuses the memory.
  explicit FrameSlot(size_t bytes);
  ~FrameSlot();
  FrameSlot(const FrameSlot&) = delete;
  FrameSlot& operator=(const FrameSlot&) = delete;

  uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace trel::cli
