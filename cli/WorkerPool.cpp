#include "cli/WorkerPool.h"

#include <dirent.h>
#include <malloc.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "cli/UsageError.h"

namespace trel::cli {

namespace {

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// The library's threads for one worker: an even share of the cores, never
// more than a limit the user set, for the library or for OpenMP.
std::string ThreadLimit(int workers, int cores) {
  int share = std::max(1, cores / workers);
  for (const char* name : {"MAGICK_THREAD_LIMIT", "OMP_NUM_THREADS"})
    if (const char* set = std::getenv(name)) {
      const int user = std::atoi(set);
      if (user > 0) share = std::min(share, user);
    }
  return std::to_string(share);
}

// Waits for a process that is ending anyway, at most `limit`; kills it
// outright after that. The status, or -1 when the process is lost.
int Reap(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int st = 0;
  for (;;) {
    const pid_t r = waitpid(pid, &st, WNOHANG);
    if (r == pid) return st;
    if (r < 0 && errno != EINTR) return -1;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      pid_t w;
      do w = waitpid(pid, &st, 0);
      while (w < 0 && errno == EINTR);
      return w == pid ? st : -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

std::runtime_error Damaged(int k) {
  return std::runtime_error("worker " + std::to_string(k + 1) + " sent a damaged record");
}

}  // namespace

bool WorkerPool::CanFork() {
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return false;
  int threads = 0;
  while (const dirent* e = readdir(tasks))
    if (e->d_name[0] != '.') ++threads;
  closedir(tasks);
  return threads == 1;
}

WorkerPool::WorkerPool(int workers, int cores, bool hand_over, int first, int last,
                       const Serve& serve)
    : claims_(workers, first, last) {
  const std::string limit = ThreadLimit(workers, cores);
  const pid_t parent = getpid();
  // Whatever sits in stdio's buffers would otherwise be printed again by
  // every worker.
  std::fflush(nullptr);
  // Freed memory kept in the heap would be copied into every worker that
  // writes to it; handed back, the workers take fresh pages instead.
  malloc_trim(0);
  try {
    for (int k = 0; k < workers; ++k) {
      Worker w;
      if (hand_over) w.frames = std::make_unique<SharedFrames>();
      int fds[2];
      if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        Fail("cannot start a worker");
      const pid_t pid = fork();
      if (pid < 0) {
        const int error = errno;
        close(fds[0]);
        close(fds[1]);
        errno = error;
        Fail("cannot start a worker");
      }
      if (pid == 0) {
        close(fds[0]);
        w.fd = fds[1];
        RunWorker(k, w, parent, limit, serve);
      }
      close(fds[1]);
      w.pid = pid;
      w.fd = fds[0];
      workers_.push_back(std::move(w));
    }
  } catch (...) {
    StopAll();
    throw;
  }
}

void WorkerPool::RunWorker(int k, Worker& self, pid_t parent, const std::string& limit,
                           const Serve& serve) {
  // A worker never outlives the command, whatever ends it; SIGTERM lets it
  // remove a half-written file first.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) _exit(1);
  // The other workers' ends and memory are the command's business: holding
  // them here would keep their sockets open after the command has gone.
  for (Worker& other : workers_) {
    close(other.fd);
    other.fd = -1;
    other.pid = -1;
    other.frames.reset();
  }
  // Read by the library each time it is set up, so before the first frame.
  setenv("MAGICK_THREAD_LIMIT", limit.c_str(), 1);
  setenv("OMP_NUM_THREADS", limit.c_str(), 1);
  int status = 0;
  {
    WorkerLink link(self.fd, k, &claims_, self.frames.get());
    try {
      serve(link);
    } catch (const UsageError& e) {
      status = 2;
      link.SendError(status, e.what());
    } catch (const std::exception& e) {
      status = 1;
      link.SendError(status, e.what());
    } catch (...) {
      status = 1;
      link.SendError(status, "a worker failed");
    }
  }
  // What the library printed goes out before the worker ends; nothing of
  // the command's own clean-up runs here, it belongs to the command.
  std::fflush(nullptr);
  _exit(status);
}

WorkerPool::~WorkerPool() { StopAll(); }

void WorkerPool::StopAll() {
  for (Worker& w : workers_) {
    if (w.fd >= 0) close(w.fd);
    w.fd = -1;
    if (w.pid > 0) kill(w.pid, SIGTERM);
  }
  // A worker gets a moment to remove its half-written file, then is killed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (Worker& w : workers_) {
    if (w.pid <= 0) continue;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    Reap(w.pid, std::max(left, std::chrono::milliseconds(0)));
    w.pid = -1;
  }
}

WorkerPool::Delivery WorkerPool::Await(int n, pid_t* maker) {
  for (;;) {
    if (const auto f = failed_.find(n); f != failed_.end()) {
      *maker = f->second.pid;
      std::rethrow_exception(f->second.error);
    }
    if (const auto r = ready_.find(n); r != ready_.end()) {
      Delivery d = r->second;
      ready_.erase(r);
      d.unreadable = unreadable_.erase(n) > 0;
      d.held = held_.erase(n) > 0;
      return d;
    }
    const int k = Wait();
    if (k < 0)
      throw std::runtime_error("every worker ended before frame " + std::to_string(n) +
                               " was made");
    Worker& w = workers_[k];
    const pid_t pid = w.pid;
    // What a worker that has stopped leaves undone: the frame it took last,
    // unless it delivered it. Read once it has stopped, so that a frame it
    // took just before is seen.
    auto owed = [&]() {
      const int taken = claims_.Taken(k);
      return taken >= 0 && taken != w.delivered ? taken : -1;
    };
    try {
      WorkerRecord r;
      if (!Receive(k, &r)) {
        // A worker whose frames are all delivered ends, with status 0, when
        // none is left; one that ends otherwise fails the run, at the frame
        // it was making or, between frames, at once.
        const int f = owed();
        bool clean = false;
        const std::string why = Ending(k, &clean);
        if (f >= 0 || !clean)
          failed_.emplace(f >= 0 ? f : n,
                          Failure{pid, std::make_exception_ptr(std::runtime_error(why))});
        continue;
      }
      if (r.type == WorkerRecord::kUnreadable) {
        unreadable_.insert(r.frame);
      } else if (r.type == WorkerRecord::kHeld) {
        held_.insert(r.frame);
      } else {
        w.delivered = r.frame;
        ready_[r.frame] = Delivery{k, r, false};
      }
    } catch (const std::exception&) {
      const int f = owed();
      failed_.emplace(f >= 0 ? f : n, Failure{pid, std::current_exception()});
    }
  }
}

int WorkerPool::Wait() {
  // In turn from the worker after the last one read: a worker that always
  // has a record ready must not hide another's end.
  std::vector<pollfd> fds;
  std::vector<int> who;
  const int count = static_cast<int>(workers_.size());
  for (int step = 1; step <= count; ++step) {
    const int k = (last_waited_ + step) % count;
    if (workers_[k].fd < 0) continue;
    fds.push_back(pollfd{workers_[k].fd, POLLIN, 0});
    who.push_back(k);
  }
  if (fds.empty()) return -1;
  for (;;) {
    const int ready = poll(fds.data(), fds.size(), -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) Fail("cannot wait for the workers");
    for (size_t i = 0; i < fds.size(); ++i)
      if (fds[i].revents != 0) return last_waited_ = who[i];
  }
}

bool WorkerPool::Receive(int k, WorkerRecord* record) {
  Worker& w = workers_[k];
  WorkerRecord& r = *record;
  const bool read = WorkerRecord::Receive(w.fd, &r);
  if (read && (r.type == WorkerRecord::kDone || r.type == WorkerRecord::kUnreadable ||
               r.type == WorkerRecord::kHeld || (r.type == WorkerRecord::kFrame && w.frames)))
    return true;
  // Its end, its error (the last record it sends) or a damaged record:
  // nothing more is read from it.
  close(w.fd);
  w.fd = -1;
  if (!read) return false;
  if (r.type != WorkerRecord::kError) throw Damaged(k);
  if (r.status == 2) throw UsageError(r.text());
  throw std::runtime_error(r.text());
}

void WorkerPool::Forward(int k, const WorkerRecord& frame,
                         const std::function<void(const VideoFrame&)>& write) {
  Worker& w = workers_[k];
  const WorkerRecord::Layout& l = frame.layout;
  const uint8_t* block = w.frames->Map(SharedFrames::Place{l.offset, l.bytes});
  // Every row of the frame lies in the block, or nothing is read.
  const bool inside = block && l.height > 0 && l.row_size > 0 && l.pitch >= l.row_size &&
                      l.start >= 0 &&
                      static_cast<uint64_t>(l.start) +
                              static_cast<uint64_t>(l.pitch) * static_cast<uint64_t>(l.height - 1) +
                              static_cast<uint64_t>(l.row_size) <=
                          l.bytes;
  if (!inside) throw Damaged(k);
  VideoFrameBuffer buffer{};
  buffer.data = const_cast<BYTE*>(block);
  VideoFrame view{};
  view.vfb = &buffer;
  view.offset = l.start;
  view.pitch = l.pitch;
  view.row_size = l.row_size;
  view.height = l.height;
  view.pixel_type = CS_BGR32;
  write(view);
  if (w.fd < 0) return;
  try {
    WorkerRecord::Send(w.fd, WorkerRecord::kFree, frame.frame);
  } catch (const std::runtime_error&) {
    // The worker has gone; its next record says how.
  }
}

std::string WorkerPool::Ending(int k, bool* clean) {
  Worker& w = workers_[k];
  const std::string who = "worker " + std::to_string(k + 1) + " of " +
                          std::to_string(workers_.size()) + " (pid " + std::to_string(w.pid) + ")";
  // Its socket has closed, so it is ending; one that does not, within a
  // moment, is stopped rather than waited for.
  const int st = Reap(w.pid, std::chrono::milliseconds(1000));
  w.pid = -1;
  *clean = st >= 0 && WIFEXITED(st) && WEXITSTATUS(st) == 0;
  if (st < 0) return who + " was lost";
  if (WIFSIGNALED(st))
    return who + " was killed by signal " + std::to_string(WTERMSIG(st)) + " (" +
           strsignal(WTERMSIG(st)) + ")";
  return who + " ended with status " + std::to_string(WEXITSTATUS(st)) +
         " before its frames were done";
}

}  // namespace trel::cli
