// Writes frames to a file descriptor as raw pictures: rows top to bottom,
// B, G, R, A a pixel (8 bits each for RGB32, 16-bit little-endian for
// RGB64), no padding.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cli/FrameSink.h"
#include "plugin/avisynth.h"

namespace trel::cli {

class RawWriter : public FrameSink {
 public:
  // The reader went away (EPIPE): not an error worth a message.
  struct Closed {};

  explicit RawWriter(int fd) : fd_(fd) {}

  bool WrittenWhereMade() const override { return false; }
  // Raises Closed, or std::runtime_error for any other failed write.
  void Write(int, const VideoFrame& frame) override { Check(Send(fd_, frame)); }
  // Writes the frame to fd; 0, or the errno of the failed write.
  static int Send(int fd, const VideoFrame& frame);

  // ffmpeg's name for the bytes written for a clip of this pixel type.
  static const char* PixelFormat(int pixel_type) {
    return pixel_type == CS_BGR64 ? "bgra64le" : "bgra";
  }

  // Raises Closed for EPIPE, std::runtime_error for any other error.
  static void Check(int error);

 private:
  int fd_;
};

}  // namespace trel::cli
