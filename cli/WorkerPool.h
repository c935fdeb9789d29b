// The command's worker processes for --jobs N. Each is forked from the
// command after it has evaluated the script, so it starts with its own copy
// of the clip, ready for frames: no second start of the program, no second
// evaluation. Each worker takes the next frame nobody has taken whenever it
// is free (FrameClaims); since each is its own process, no process ever runs
// two plug-in calls at once. A worker
// makes its frames in memory it shares with the command, which writes them
// out from there; records go over one socket per worker.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cli/FrameClaims.h"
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

  // Starts `workers` workers for frames first..last, each with memory to
  // hand frames over in when `hand_over` (else the workers write their
  // frames themselves) and the library's thread limit set so that together
  // they use about `cores` threads.
  WorkerPool(int workers, int cores, bool hand_over, int first, int last, const Serve& serve);
  // Stops whatever still runs and waits for it: no worker outlives the pool.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  int size() const { return static_cast<int>(workers_.size()); }
  // Stops every worker and waits for it; a worker in the middle of a file
  // removes it first.
  void Stop() { StopAll(); }
  // The first frame no worker has taken: every frame before it may have
  // been made.
  int Untaken() const { return claims_.Next(); }
  pid_t pid(int k) const { return workers_[k].pid; }

  // Frame n as a worker delivered it: its kFrame or kDone record, and
  // whether it had no readable file or was held from another file.
  struct Delivery {
    int worker = -1;
    WorkerRecord record;
    bool unreadable = false;
    bool held = false;
  };
  // Waits for frame n, taking in every worker's records as they come. Frames
  // are asked for in order; one a failed worker had taken raises its
  // failure (its own message, UsageError where it found one, or how it
  // died), once every frame before it has been delivered. *maker is then
  // the worker's pid.
  Delivery Await(int n, pid_t* maker);
  // Hands the frame of worker k's kFrame record to `write` as it lies in
  // the worker's memory, then gives it back to the worker (not when `write`
  // raises). Raises for a record that does not lie in that memory.
  void Forward(int k, const WorkerRecord& frame,
               const std::function<void(const VideoFrame&)>& write);

 private:
  struct Worker {
    pid_t pid = -1;
    int fd = -1;
    int delivered = -1;  // its last frame
    std::unique_ptr<SharedFrames> frames;
  };
  struct Failure {
    pid_t pid;
    std::exception_ptr error;
  };
  [[noreturn]] void RunWorker(int k, Worker& self, pid_t parent, const std::string& limit,
                              const Serve& serve);
  // A worker with something to read (a record, or the end of its socket);
  // -1 once every worker's socket has ended.
  int Wait();
  // The next record of worker k; false at the end of its socket. An error
  // record raises its message.
  bool Receive(int k, WorkerRecord* record);
  // How worker k ended, once its socket has: waits for it a moment. *clean
  // tells whether it exited with status 0.
  std::string Ending(int k, bool* clean);
  void StopAll();

  FrameClaims claims_;
  std::vector<Worker> workers_;
  std::map<int, Delivery> ready_;
  std::set<int> unreadable_;
  std::set<int> held_;
  std::map<int, Failure> failed_;
  int last_waited_ = 0;
};

}  // namespace trel::cli
