// Which frame each worker makes next: a counter in memory shared by the
// command and its workers, made before the fork. A worker takes the next
// frame nobody has taken as soon as it is free, so a worker slowed by
// slower frames, or started later, simply makes fewer.
#pragma once

#include <atomic>

namespace trel::cli {

class FrameClaims {
 public:
  // Frames first..last for `workers` workers. Raises std::runtime_error when
  // the system refuses the memory.
  FrameClaims(int workers, int first, int last);
  ~FrameClaims();
  FrameClaims(const FrameClaims&) = delete;
  FrameClaims& operator=(const FrameClaims&) = delete;

  // In worker k: the next frame nobody has taken, noted as k's before it is
  // taken; false once every frame is.
  bool Take(int k, int* n);
  // The frame worker k took last, or is taking; -1 before its first. Read
  // by the command once the worker has ended, to know what it left undone.
  int Taken(int k) const;
  // The first frame nobody has taken (last + 1 once all are).
  int Next() const;

 private:
  int workers_;
  int last_;
  std::atomic<int>* shared_ = nullptr;  // the next frame, then one per worker
};

}  // namespace trel::cli
