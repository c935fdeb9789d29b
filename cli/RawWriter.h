// Writes frames to a file descriptor as raw pictures: rows top to bottom,
// B, G, R, A a pixel (8 bits each for RGB32, 16-bit little-endian for
// RGB64), no padding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

  // A program's names for the raw input's options.
  struct InputOptions {
    const char* pixel_format;
    const char* size;
    const char* rate;
  };
  // The input half of an ffmpeg or ffplay line that reads these frames on
  // standard input: bgra for RGB32 clips, bgra64le for RGB64 ones.
  static std::vector<std::string> InputArguments(const VideoInfo& vi, const InputOptions& names);

  // Raises Closed for EPIPE, std::runtime_error for any other error.
  static void Check(int error);

 private:
  int fd_;
};

}  // namespace trel::cli
