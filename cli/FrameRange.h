// The frames a command works on: "A-B" inclusive, "A-" from A to the last,
// "-B" from the first to B, "N" for one frame, or every frame of the clip
// when nothing was asked for.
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
  // Raises UsageError for anything but "A-B" with A <= B, "A-", "-B" or "N".
  static FrameRange Parse(const std::string& text);

  // The frames within a clip of num_frames frames; raises std::runtime_error
  // when the request reaches outside it (or the clip has no frames).
  Frames Resolve(int num_frames) const;

  bool given() const { return !all_; }
  // As the user wrote it.
  const std::string& text() const { return text_; }

 private:
  bool all_ = true;
  bool to_end_ = false;
  Frames asked_;
  std::string text_;
};

}  // namespace trel::cli
