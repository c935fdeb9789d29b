// The frames of a run that had no readable file, and the one line that
// tells the user at the end: "trel: 1204 of 1501 frames had no readable
// file (frames 301–1500, 0, 50–51, 200); see --frames or stop=". Frames
// held from another file (missing="hold") get a line of their own. Frames
// are given in the order they are made, which is increasing.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace trel::cli {

class UnreadableFrames {
 public:
  void Add(int n, bool unreadable, bool held = false);
  // Empty when every frame had its file; otherwise one line for the black
  // frames and one for the held, without a newline at the end. In each, a
  // run that reaches the last frame made comes first, since a stop past the
  // files is the usual cause; then every other run in order when they fit
  // the line, else the longest that fit, longest first, and "…".
  std::string Summary() const;

 private:
  using Run = std::pair<int, int>;
  // Frames of one kind.
  class Runs {
   public:
    void Add(int n);
    long count() const { return count_; }
    // "frames 301–1500, 0, 50–51, 200", given the last frame made.
    std::string List(int last) const;

   private:
    std::vector<Run> runs_;
    bool dropped_ = false;
    long count_ = 0;
  };
  // Runs kept besides the newest; past that the shortest go, so that the
  // memory stays bounded however many runs a clip of 2^31 frames has.
  static constexpr size_t kKept = 256;
  // Characters of the list between the parentheses.
  static constexpr size_t kWidth = 48;
  static std::string Text(const Run& run);

  Runs unreadable_;
  Runs held_;
  int last_ = -1;
  long made_ = 0;
};

}  // namespace trel::cli
