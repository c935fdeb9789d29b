// The names render writes, from the user's -o pattern.
#pragma once

#include <string>
#include <vector>

#include "common/NamePattern.h"

namespace trel::cli {

class OutputNames {
 public:
  // Raises UsageError if the pattern is refused. Frame n gets the number
  // n + start.
  explicit OutputNames(const std::string& pattern, int start = 0);

  // Raises UsageError if a pattern without a frame number would have to
  // name more than one frame.
  void CheckCount(int frames) const;

  // The name of frame n; raises std::runtime_error if it is too long to be
  // a path.
  std::string Name(int n) const;

  // The frames of first..last whose name is taken (by anything, a dangling
  // link too), in order. A long range with its number in the file name
  // alone is matched against the folder's entries, so that the time goes
  // with the folder rather than with the range: 2^31 frames are checked at
  // once.
  std::vector<int> Existing(int first, int last) const;

 private:
  std::string text_;
  NamePattern pattern_;
  int start_;
};

}  // namespace trel::cli
