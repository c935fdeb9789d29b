// A worker's end of its link to the command: the socket and the memory the
// worker makes its frames in. A finished frame stays where it was made and
// is lent to the command; only a short record goes over the socket, and the
// worker lets go of the frame once the command has written it out.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "cli/FrameClaims.h"
#include "cli/SharedFrames.h"
#include "plugin/avisynth.h"

namespace trel::cli {

class WorkerLink {
 public:
  // `frames` is null where frames are not handed over.
  WorkerLink(int fd, int index, FrameClaims* claims, SharedFrames* frames);

  // The next frame for this worker to make; false when none is left.
  bool Take(int* n) { return claims_->Take(index_, n); }
  // Where this worker's frame pool should keep its buffers; null when
  // frames are not handed over.
  SharedFrames* frames() const { return frames_; }

  // Lends the frame to the command, first waiting for the command to give
  // one back if it holds as many as it may. Raises std::runtime_error once
  // the command has gone, or for a frame outside the shared memory.
  void SendFrame(int n, const PVideoFrame& frame);
  void SendDone(int n);
  // Frame n had no readable file; comes before its kFrame or kDone record.
  void SendUnreadable(int n);
  // Frame n showed another file's picture; comes before its kFrame or kDone
  // record.
  void SendHeld(int n);
  // The error that ends this worker; status 2 marks the caller's mistake.
  // Never raises: with the command gone, nobody is left to tell.
  void SendError(int status, const std::string& message);

 private:
  int fd_;
  int index_;
  FrameClaims* claims_;
  SharedFrames* frames_;
  std::vector<std::pair<int, PVideoFrame>> lent_;
};

}  // namespace trel::cli
