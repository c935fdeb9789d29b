// The progress line of a long render: frames done of total, frames per
// second and time left, redrawn in place on standard error.
#pragma once

#include <chrono>

namespace trel::cli {

class Progress {
 public:
  // Shows nothing unless enabled.
  Progress(int total, bool enabled);
  // Ends the line, so that whatever is printed next starts on its own.
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Redrawn at most a few times a second, and always for the last frame.
  void Update(int done);

 private:
  using Clock = std::chrono::steady_clock;

  void Draw(int done);

  int total_;
  bool enabled_;
  bool drawn_ = false;
  Clock::time_point start_;
  Clock::time_point last_draw_;
};

}  // namespace trel::cli
