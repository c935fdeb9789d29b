/*
 * Maps one frame's worth of shared memory for as long as the object lives.
 */
#include "cli/FrameSlot.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace trel::cli {

FrameSlot::FrameSlot(size_t bytes) : size_(bytes) {
  // mmap refuses a length of 0, so an empty frame gets 1 byte; the destructor must unmap the same
  // length.
  void* p = mmap(nullptr, bytes == 0 ? 1 : bytes, PROT_READ | PROT_WRITE,
                 MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED)
    throw std::runtime_error(std::string("cannot share frames with the workers: ") +
                             std::strerror(errno));
  data_ = static_cast<uint8_t*>(p);
}

FrameSlot::~FrameSlot() { munmap(data_, size_ == 0 ? 1 : size_); }

}  // namespace trel::cli
