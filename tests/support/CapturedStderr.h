// Standard error sent to a file while the object lives, for tests of what
// the plug-in writes there itself.
#pragma once

#include <string>

class CapturedStderr {
 public:
  explicit CapturedStderr(const std::string& path);
  ~CapturedStderr();
  CapturedStderr(const CapturedStderr&) = delete;
  CapturedStderr& operator=(const CapturedStderr&) = delete;

  // Ends the capture and returns what was written.
  std::string Text();

 private:
  void Restore();
  std::string path_;
  int saved_ = -1;
};
