// Writes frames to a file descriptor as raw pictures: rows top to bottom,
// 4 bytes a pixel B, G, R, A, no padding. Frames are gathered into large
// writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "plugin/avisynth.h"

class RawWriter {
 public:
  // The reader went away (EPIPE): not an error worth a message.
  struct Closed {};

  explicit RawWriter(int fd) : fd_(fd) {}

  // Raises Closed, or std::runtime_error for any other failed write.
  void Write(const VideoFrame& frame);
  // The same for a frame already in that layout.
  void Append(const uint8_t* data, size_t size);
  // Writes out whatever is gathered.
  void Flush();

 private:
  int fd_;
  std::vector<uint8_t> buffer_;
};
