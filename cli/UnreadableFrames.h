// The frames of a run that had no readable file, and the one line that
// tells the user at the end: "trel: 1250 of 1501 frames had no readable
// file (frames 3–1500); see --frames or stop=". Frames are given in the
// order they are made, which is increasing.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace trel::cli {

class UnreadableFrames {
 public:
  void Add(int n, bool unreadable);
  // Empty when every frame had its file.
  std::string Summary() const;

 private:
  // The first runs of consecutive frames, one more than are shown.
  static constexpr size_t kShown = 3;
  std::vector<std::pair<int, int>> runs_;
  long made_ = 0;
  long unreadable_ = 0;
};

}  // namespace trel::cli
