// The frames of a run that had no readable file, and the one line that
// tells the user at the end: "trel: 1204 of 1501 frames had no readable
// file (frames 301–1500, 0, 50–51, 200); see --frames or stop=". Frames are
// given in the order they are made, which is increasing.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace trel::cli {

class UnreadableFrames {
 public:
  void Add(int n, bool unreadable);
  // Empty when every frame had its file. A run that reaches the last frame
  // made comes first, since a stop past the files is the usual cause; then
  // every other run in order when they fit the line, else the longest that
  // fit, longest first, and "…".
  std::string Summary() const;

 private:
  using Run = std::pair<int, int>;
  // Runs kept besides the newest; past that the shortest go, so that the
  // memory stays bounded however many runs a clip of 2^31 frames has.
  static constexpr size_t kKept = 256;
  // Characters of the list between the parentheses.
  static constexpr size_t kWidth = 48;
  static std::string Text(const Run& run);

  std::vector<Run> runs_;
  bool dropped_ = false;
  int last_ = -1;
  long made_ = 0;
  long unreadable_ = 0;
};

}  // namespace trel::cli
