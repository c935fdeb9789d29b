// Where the frames of a run go. Pictures are written where each frame is
// made, in a worker too; a stream (raw output, ffmpeg's input) is written by
// the command alone, in frame order, from frames handed over by workers.
#pragma once

#include <sys/types.h>

#include "plugin/avisynth.h"

namespace trel::cli {

class FrameSink {
 public:
  virtual ~FrameSink() = default;

  // Whether frames are finished where they are made (pictures) rather than
  // handed to the command (a stream).
  virtual bool WrittenWhereMade() const = 0;
  // Writes frame n: in the process that made it, or in the command from a
  // worker's memory. Raises on failure. A stream is opened on the first
  // call: after the workers have started, so that they hold nothing of it.
  virtual void Write(int n, const VideoFrame& frame) = 0;
  // A worker died in the middle of frame n: whatever it may have left.
  virtual void Abandon(int n, pid_t worker) { (void)n, (void)worker; }
  // The run failed before frames first..last: whatever of them was written
  // out of order (by workers) goes, so that the run ends as one process
  // would have ended it.
  virtual void Discard(int first, int last) { (void)first, (void)last; }
};

}  // namespace trel::cli
