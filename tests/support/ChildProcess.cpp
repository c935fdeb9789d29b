/*
 * Forks a program with its two output streams on pipes and gathers them through Pump, the one
 * place that reads. ReadOut pumps until enough standard output has come; Finish pumps until both
 * pipes close and then reaps the child. Both add to result_, so what ReadOut gathered is also part
 * of what Finish returns. The destructor kills and reaps a child that was not finished.
 */
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace {

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const ChildOptions& options)
    : own_group_(options.own_group) {
  int out[2], err[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  if (pipe(err) != 0) {
    close(out[0]);
    close(out[1]);
    throw std::runtime_error("pipe failed");
  }
  start_ = Now();
  pid_ = fork();
  if (pid_ < 0) {
    for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
    throw std::runtime_error("fork failed");
  }
  if (pid_ == 0) {
    if (own_group_) setpgid(0, 0);
    const int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    for (const auto& [name, value] : options.env) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    // Reached only when execv fails. _exit leaves out the exit handlers and stream buffers copied
    // from the parent, which would otherwise run or be flushed twice.
    _exit(127);
  }
  // Set from both sides, so that the group exists whichever runs first.
  if (own_group_) setpgid(pid_, pid_);
  // As long as the parent held a write end itself, the pipes would never report end of output and
  // Finish would wait on.
  close(out[1]);
  close(err[1]);
  fds_[0] = out[0];
  fds_[1] = err[0];
}

ChildProcess::~ChildProcess() {
  if (!finished_) {
    Kill();
    Finish(5);
  }
}

// A negative pid addresses the whole process group.
void ChildProcess::Kill() { kill(own_group_ ? -pid_ : pid_, SIGKILL); }

bool ChildProcess::Pump(int timeout_ms) {
  if (fds_[0] < 0 && fds_[1] < 0) return false;
  // poll ignores a negative descriptor, so a pipe already closed needs no case of its own.
  pollfd p[2] = {{fds_[0], POLLIN, 0}, {fds_[1], POLLIN, 0}};
  // A wait that ran out or was interrupted reports the pipes as still open; the callers watch
  // their own deadlines.
  if (poll(p, 2, timeout_ms) <= 0) return true;
  std::string* sink[2] = {&result_.out, &result_.err};
  for (int i = 0; i < 2; ++i) {
    if (fds_[i] < 0 || !(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    char buffer[65536];
    const ssize_t n = read(fds_[i], buffer, sizeof buffer);
    if (n > 0) {
      sink[i]->append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      // End of output and a failed read both close the pipe; an interrupted read leaves it open
      // for the next round.
      close(fds_[i]);
      fds_[i] = -1;
    }
  }
  return true;
}

bool ChildProcess::ReadOut(size_t bytes, int timeout_seconds) {
  // Counted from what is already held: with 100 bytes gathered and `bytes` 50, it waits for 150 in
  // total.
  const size_t want = result_.out.size() + bytes;
  const double deadline = Now() + timeout_seconds;
  while (result_.out.size() < want) {
    if (Now() > deadline || fds_[0] < 0) return false;
    if (!Pump(50)) return false;
  }
  return true;
}

ChildResult ChildProcess::Finish(int timeout_seconds) {
  const bool limited = timeout_seconds >= 0;
  const double deadline = Now() + timeout_seconds;
  while (fds_[0] >= 0 || fds_[1] >= 0) {
    if (limited && Now() > deadline) {
      result_.timed_out = true;
      Kill();
      break;
    }
    Pump(limited ? 50 : -1);
  }
  // Pipes are still open here only after a time-out. They are closed unread, so a surviving worker
  // that holds a write end cannot stall the test.
  for (int& fd : fds_)
    if (fd >= 0) close(fd), fd = -1;
  int status = 0;
  rusage usage{};
  while (wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  finished_ = true;
  // A child ended by SIGKILL, signal 9, gives 137.
  result_.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result_.max_rss_kb = usage.ru_maxrss;
  result_.seconds = Now() - start_;
  return result_;
}

ChildResult RunChild(const std::vector<std::string>& argv, const std::string& cwd) {
  ChildOptions options;
  options.cwd = cwd;
  return ChildProcess(argv, options).Finish();
}
