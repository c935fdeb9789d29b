#include "cli/WorkerPool.h"

#include "cli/UsageError.h"
#include "cli/WriteFully.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Large pipes let a worker hand over a whole frame and go on to the next.
constexpr int kPipeSize = 1 << 20;

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// The library's threads for one worker: an even share of the cores, never
// more than a limit the user set.
std::string ThreadLimit(int workers, int cores) {
  int share = std::max(1, cores / workers);
  if (const char* set = std::getenv("MAGICK_THREAD_LIMIT")) {
    const int user = std::atoi(set);
    if (user > 0) share = std::min(share, user);
  }
  return std::to_string(share);
}

}  // namespace

WorkerPool::WorkerPool(const std::vector<std::string>& args, int workers, int cores) {
  const std::string limit = ThreadLimit(workers, cores);
  const pid_t parent = getpid();
  for (int k = 0; k < workers; ++k) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) Fail("cannot start a worker");
    fcntl(fds[0], F_SETPIPE_SZ, kPipeSize);

    std::vector<std::string> argv_s = {"trel"};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    argv_s.push_back("--worker");
    argv_s.push_back(std::to_string(k) + "/" + std::to_string(workers));
    std::vector<char*> argv;
    for (std::string& s : argv_s) argv.push_back(s.data());
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) {
      close(fds[0]);
      close(fds[1]);
      Fail("cannot start a worker");
    }
    if (pid == 0) {
      // A worker never outlives the command, whatever ends it; SIGTERM
      // lets it remove a half-written file first.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(1);
      dup2(fds[1], STDOUT_FILENO);
      setenv("MAGICK_THREAD_LIMIT", limit.c_str(), 1);
      setenv("OMP_NUM_THREADS", limit.c_str(), 1);
      execv("/proc/self/exe", argv.data());
      _exit(127);
    }
    close(fds[1]);
    workers_.push_back({pid, fds[0]});
  }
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
    while (w.pid > 0) {
      const pid_t r = waitpid(w.pid, nullptr, WNOHANG);
      if (r == w.pid || (r < 0 && errno != EINTR)) {
        w.pid = -1;
      } else if (std::chrono::steady_clock::now() > deadline) {
        kill(w.pid, SIGKILL);
        waitpid(w.pid, nullptr, 0);
        w.pid = -1;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
  }
}

WorkerRecord WorkerPool::Next(int k) {
  WorkerRecord r;
  const int fd = workers_[k].fd;
  if (!WorkerRecord::ReceiveHeader(fd, &r)) throw std::runtime_error(Ending(k));
  if (r.type == WorkerRecord::kFrame) return r;
  if (!WorkerRecord::ReceiveData(fd, &r)) throw std::runtime_error(Ending(k));
  if (r.type == WorkerRecord::kError) {
    if (r.frame == 2) throw UsageError(r.text());
    throw std::runtime_error(r.text());
  }
  return r;
}

int WorkerPool::Forward(int k, size_t size, int out_fd) {
  const int fd = workers_[k].fd;
  while (size > 0) {
    const ssize_t n = splice(fd, nullptr, out_fd, nullptr, size, SPLICE_F_MOVE | SPLICE_F_MORE);
    if (n > 0) {
      size -= static_cast<size_t>(n);
    } else if (n == 0) {
      throw std::runtime_error(Ending(k));
    } else if (errno == EINTR) {
    } else if (errno == EPIPE) {
      return EPIPE;
    } else {
      break;  // out_fd does not take spliced data: copy the rest.
    }
  }
  std::vector<uint8_t> buffer(std::min<size_t>(size, 1 << 20));
  while (size > 0) {
    const ssize_t n = read(fd, buffer.data(), std::min(size, buffer.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error(Ending(k));
    iovec part{buffer.data(), static_cast<size_t>(n)};
    if (const int error = WriteFully(out_fd, &part, 1)) return error;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

std::string WorkerPool::Ending(int k) {
  Worker& w = workers_[k];
  const std::string who = "worker " + std::to_string(k + 1) + " of " +
                          std::to_string(workers_.size()) + " (pid " + std::to_string(w.pid) + ")";
  int st = 0;
  pid_t r;
  do r = waitpid(w.pid, &st, 0);
  while (r < 0 && errno == EINTR);
  w.pid = -1;
  if (r < 0) return who + " was lost";
  if (WIFSIGNALED(st))
    return who + " was killed by signal " + std::to_string(WTERMSIG(st)) + " (" +
           strsignal(WTERMSIG(st)) + ")";
  return who + " ended with status " + std::to_string(WEXITSTATUS(st)) +
         " before its frames were done";
}
