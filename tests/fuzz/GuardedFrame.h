// A CS_BGR32 frame inside a larger buffer: guard bytes before and after it
// and in every row's padding hold a known value, so that a write outside
// the picture shows.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "plugin/avisynth.h"

class GuardedFrame : public VideoFrame {
 public:
  static constexpr size_t kGuard = 64;
  static constexpr uint8_t kFill = 0xA5;

  static GuardedFrame* Make(int width, int height, int extra_pitch) {
    const int row = width * 4;
    const int pitch = (row + extra_pitch + 15) / 16 * 16;
    auto* buffer = new std::vector<uint8_t>(kGuard * 2 + static_cast<size_t>(pitch) * height, kFill);
    return new GuardedFrame(buffer, pitch, row, height);
  }
  ~GuardedFrame() override { delete buffer_; }

  // Aborts unless every byte outside the picture still holds kFill.
  void CheckGuards() const {
    const uint8_t* b = buffer_->data();
    for (size_t i = 0; i < kGuard; ++i)
      if (b[i] != kFill || b[buffer_->size() - 1 - i] != kFill) std::abort();
    for (int k = 0; k < GetHeight(); ++k)
      for (int i = GetRowSize(); i < GetPitch(); ++i)
        if (GetReadPtr()[static_cast<size_t>(k) * GetPitch() + i] != kFill) std::abort();
  }

 private:
  GuardedFrame(std::vector<uint8_t>* buffer, int pitch, int row, int height)
      : VideoFrame(buffer->data() + kGuard, pitch, row, height), buffer_(buffer) {}
  std::vector<uint8_t>* buffer_;
};
