// The command's worker processes for --jobs N. Each is forked from the
// command after it has evaluated the script, so it starts with its own copy
// of the clip, ready for frames: no second start of the program, no second
// evaluation. Worker k serves the frames n with n mod N = k; since each is
// its own process, no process ever runs two plug-in calls at once. A worker
// makes its frames in memory it shares with the command, which writes them
// out from there; records go over one socket per worker.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/SharedFrames.h"
#include "cli/WorkerLink.h"
#include "cli/WorkerRecord.h"

namespace trel::cli {

class WorkerPool {
 public:
  // What a worker does with its share; it runs in the worker process. An
  // exception ends the worker and is reported to the command: UsageError
  // as the caller's mistake.
  using Serve = std::function<void(WorkerLink&)>;

  // Whether workers can be forked from this process: a process with other
  // threads cannot, since their locks and the thread pools of the image
  // library's OpenMP would be copied in a state nobody finishes.
  static bool CanFork();

  // Starts `workers` workers, each with memory to hand frames over in when
  // `hand_over` (else the workers write their frames themselves) and the
  // library's thread limit set so that together they use about `cores`
  // threads.
  WorkerPool(int workers, int cores, bool hand_over, const Serve& serve);
  // Stops whatever still runs and waits for it: no worker outlives the pool.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  int size() const { return static_cast<int>(workers_.size()); }
  pid_t pid(int k) const { return workers_[k].pid; }

  // The next record of worker k: kFrame, kDone or kUnreadable. A worker that reports an
  // error, or ends without the record, raises with the reason (its own
  // message, or how it died): UsageError where the worker found one, else
  // std::runtime_error.
  WorkerRecord Next(int k);
  // Writes the frame of worker k's kFrame record to out_fd, top row first,
  // and gives it back. Returns 0, or the errno of a failed write to out_fd;
  // raises for a record that does not lie in the worker's memory.
  int Forward(int k, const WorkerRecord& frame, int out_fd);

 private:
  struct Worker {
    pid_t pid = -1;
    int fd = -1;
    std::unique_ptr<SharedFrames> frames;
  };
  [[noreturn]] void RunWorker(int k, int count, Worker& self, pid_t parent,
                              const std::string& limit, const Serve& serve);
  // How worker k ended, once its socket has closed.
  std::string Ending(int k);
  void StopAll();

  std::vector<Worker> workers_;
};

}  // namespace trel::cli
