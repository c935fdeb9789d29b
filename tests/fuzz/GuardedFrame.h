// A CS_BGR32 frame (or, with 8 bytes a pixel, a CS_BGR64 one) inside a
// larger buffer: guard bytes before and after it
// and in every row's padding hold a known value, so that a write outside
// the picture shows. The frame and its buffer are laid out as a host's.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "plugin/avisynth.h"

class GuardedFrame {
 public:
  static constexpr size_t kGuard = 64;
  static constexpr uint8_t kFill = 0xA5;

  GuardedFrame(int width, int height, int extra_pitch, int pixel_bytes = 4) {
    const int row = width * pixel_bytes;
    const int pitch = (row + extra_pitch + 15) / 16 * 16;
    bytes_.assign(kGuard * 2 + static_cast<size_t>(pitch) * height, kFill);
    std::memset(&buffer_, 0, sizeof buffer_);
    buffer_.data = bytes_.data();
    buffer_.data_size = static_cast<int>(bytes_.size());
    buffer_.refcount = 1;
    std::memset(&frame_, 0, sizeof frame_);
    frame_.refcount = 1;
    frame_.vfb = &buffer_;
    frame_.offset = static_cast<int>(kGuard);
    frame_.pitch = pitch;
    frame_.row_size = row;
    frame_.height = height;
  }
  GuardedFrame(const GuardedFrame&) = delete;
  GuardedFrame& operator=(const GuardedFrame&) = delete;

  VideoFrame& operator*() { return frame_; }
  VideoFrame* operator->() { return &frame_; }

  // Aborts unless every byte outside the picture still holds kFill.
  void CheckGuards() const {
    for (size_t i = 0; i < kGuard; ++i)
      if (bytes_[i] != kFill || bytes_[bytes_.size() - 1 - i] != kFill) std::abort();
    for (int k = 0; k < frame_.height; ++k)
      for (int i = frame_.row_size; i < frame_.pitch; ++i)
        if (frame_.GetReadPtr()[static_cast<size_t>(k) * frame_.pitch + i] != kFill) std::abort();
  }

 private:
  std::vector<uint8_t> bytes_;
  VideoFrameBuffer buffer_;
  VideoFrame frame_;
};
