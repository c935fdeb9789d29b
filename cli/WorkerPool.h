// The command's worker processes for --jobs N: each runs the same command
// line on its own (loads the plug-in, evaluates the script) and serves the
// frames n with n mod N equal to its number, so that no process ever runs
// two plug-in calls at once. Records come back over one pipe per worker.
#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>
#include <vector>

#include "cli/WorkerRecord.h"

class WorkerPool {
 public:
  // args: the command line without the program name. Each worker gets
  // "--worker K/N" added and the library's thread limit set so that the
  // workers together use about `cores` threads.
  WorkerPool(const std::vector<std::string>& args, int workers, int cores);
  // Stops whatever still runs and waits for it: no worker outlives the pool.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  int size() const { return static_cast<int>(workers_.size()); }
  pid_t pid(int k) const { return workers_[k].pid; }

  // The next record of worker k. A worker that reports an error, or ends
  // without the record, raises with the reason (its own message, or how it
  // died): UsageError where the worker found one, else std::runtime_error.
  // The data of a kFrame record is left for Forward.
  WorkerRecord Next(int k);
  // Moves the data of worker k's last record to out_fd, in the kernel where
  // it can. Returns 0, or the errno of a failed write to out_fd; a worker
  // that ends first raises as Next does.
  int Forward(int k, size_t size, int out_fd);

 private:
  struct Worker {
    pid_t pid = -1;
    int fd = -1;
  };
  // How worker k ended, once its pipe has closed.
  std::string Ending(int k);
  void StopAll();

  std::vector<Worker> workers_;
};
