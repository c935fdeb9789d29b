// A worker's end of its link to the command: the socket and the worker's
// frame slots. A frame goes into a free slot and only a short record goes
// over the socket; the command gives the slot back once it has written it.
#pragma once

#include <string>
#include <vector>

#include "cli/FrameSlot.h"
#include "plugin/avisynth.h"

namespace trel::cli {

class WorkerLink {
 public:
  WorkerLink(int fd, int index, int count, std::vector<FrameSlot*> slots);

  // Whether this worker serves frame n: frames go round the workers.
  bool Mine(int n) const { return n % count_ == index_; }

  // Copies the frame into a free slot, top row first, waiting for the
  // command to give one back if need be, and tells the command. Raises
  // std::runtime_error once the command has gone.
  void SendFrame(int n, const VideoFrame& frame);
  void SendDone(int n);
  // Frame n had no readable file; comes before its kFrame or kDone record.
  void SendUnreadable(int n);
  // The error that ends this worker; status 2 marks the caller's mistake.
  // Never raises: with the command gone, nobody is left to tell.
  void SendError(int status, const std::string& message);

 private:
  int TakeSlot();

  int fd_;
  int index_;
  int count_;
  std::vector<FrameSlot*> slots_;
  std::vector<bool> free_;
};

}  // namespace trel::cli
