// A warning a clip gives once: the first Issue writes its line to standard
// error, later ones are dropped. Frames may be made on several threads, so
// the line goes out in one write and only one thread ever writes it. The
// flag lives in memory shared with forked children, so processes forked
// after the clip was made (trel's workers) give the line once between them.
// TREL_NO_WARNINGS set to anything but "" or "0" silences every warning;
// it is read when the clip is made.
#pragma once

#include <atomic>
#include <string>

class OnceWarning {
 public:
  OnceWarning();
  ~OnceWarning();
  OnceWarning(const OnceWarning&) = delete;
  OnceWarning& operator=(const OnceWarning&) = delete;

  // Whether Issue would still write: callers skip working out the text
  // otherwise.
  bool Pending() const { return enabled_ && !given_->load(std::memory_order_relaxed); }
  // Writes the line (a newline is added) unless a line was written before.
  void Issue(const std::string& line);

 private:
  bool enabled_;
  // In a shared page, or in own_ where no page could be had.
  std::atomic<bool>* given_;
  std::atomic<bool> own_{false};
  void* page_ = nullptr;
};
