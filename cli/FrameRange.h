// The frames a command works on: "A-B" inclusive, "N" for one frame, or
// every frame of the clip when nothing was asked for.
#pragma once

#include <string>

namespace trel::cli {

class FrameRange {
 public:
  struct Frames {
    int first = 0;
    int last = -1;
    int count() const { return last - first + 1; }
  };

  // Every frame of whatever clip it is resolved against.
  FrameRange() = default;
  // Raises UsageError for anything but "A-B" with A <= B, or "N".
  static FrameRange Parse(const std::string& text);

  // The frames within a clip of num_frames frames; raises std::runtime_error
  // when the request reaches outside it (or the clip has no frames).
  Frames Resolve(int num_frames) const;

 private:
  bool all_ = true;
  Frames asked_;
  std::string text_;
};

}  // namespace trel::cli
