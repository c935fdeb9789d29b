#include "cli/RawWriter.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include <unistd.h>

#include "cli/TopDown.h"

namespace {

constexpr size_t kGather = size_t{1} << 20;

}  // namespace

void RawWriter::Write(const VideoFrame& frame) {
  const size_t size = static_cast<size_t>(frame.GetRowSize()) * frame.GetHeight();
  const size_t used = buffer_.size();
  buffer_.resize(used + size);
  CopyTopDown(frame, buffer_.data() + used);
  if (buffer_.size() >= kGather) Flush();
}

void RawWriter::Append(const uint8_t* data, size_t size) {
  buffer_.insert(buffer_.end(), data, data + size);
  if (buffer_.size() >= kGather) Flush();
}

void RawWriter::Flush() {
  const uint8_t* p = buffer_.data();
  size_t left = buffer_.size();
  while (left > 0) {
    const ssize_t n = write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EPIPE) throw Closed{};
      throw std::runtime_error(std::string("cannot write standard output: ") +
                               std::strerror(errno));
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  buffer_.clear();
}
