#include "tests/reliability/TrelRun.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

const std::string kTrel = TREL_BUILD_DIR "/trel";

namespace {

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TrelChild::TrelChild(const std::vector<std::string>& argv, const std::string& cwd) {
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) std::abort();
  start_ = Now();
  pid_ = fork();
  if (pid_ == 0) {
    // Its own process group, so that a time-out ends the child and its workers.
    setpgid(0, 0);
    const int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    setenv("TREL", kTrel.c_str(), 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  setpgid(pid_, pid_);
  close(out[1]);
  close(err[1]);
  fds_[0] = out[0];
  fds_[1] = err[0];
}

TrelChild::~TrelChild() {
  if (!finished_) {
    kill(-pid_, SIGKILL);
    Finish(5);
  }
}

bool TrelChild::Pump(int timeout_ms) {
  pollfd p[2] = {{fds_[0], POLLIN, 0}, {fds_[1], POLLIN, 0}};
  if (fds_[0] < 0 && fds_[1] < 0) return false;
  if (poll(p, 2, timeout_ms) <= 0) return true;
  std::string* sink[2] = {&run_.out, &run_.err};
  for (int i = 0; i < 2; ++i) {
    if (fds_[i] < 0 || !(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    char buffer[65536];
    const ssize_t n = read(fds_[i], buffer, sizeof buffer);
    if (n > 0) {
      sink[i]->append(buffer, static_cast<size_t>(n));
    } else {
      close(fds_[i]);
      fds_[i] = -1;
    }
  }
  return true;
}

bool TrelChild::ReadOut(size_t bytes, int timeout_seconds) {
  const size_t want = run_.out.size() + bytes;
  const double deadline = Now() + timeout_seconds;
  while (run_.out.size() < want) {
    if (Now() > deadline || fds_[0] < 0) return false;
    if (!Pump(50)) return false;
  }
  return true;
}

TrelRun TrelChild::Finish(int timeout_seconds) {
  const double deadline = Now() + timeout_seconds;
  while (fds_[0] >= 0 || fds_[1] >= 0) {
    if (Now() > deadline) {
      run_.timed_out = true;
      kill(-pid_, SIGKILL);
      break;
    }
    Pump(50);
  }
  for (int& fd : fds_)
    if (fd >= 0) close(fd), fd = -1;
  int status = 0;
  rusage usage{};
  wait4(pid_, &status, 0, &usage);
  finished_ = true;
  run_.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run_.max_rss_kb = usage.ru_maxrss;
  run_.seconds = Now() - start_;
  return run_;
}

TrelRun RunTrel(const std::vector<std::string>& args, const std::string& cwd, int timeout_seconds) {
  std::vector<std::string> argv{kTrel};
  argv.insert(argv.end(), args.begin(), args.end());
  return TrelChild(argv, cwd).Finish(timeout_seconds);
}

TrelRun RunShell(const std::string& line, const std::string& cwd, int timeout_seconds) {
  return TrelChild({"/bin/sh", "-c", line}, cwd).Finish(timeout_seconds);
}

std::vector<int> ProcessesMentioning(const std::string& needle) {
  std::vector<int> found;
  DIR* proc = opendir("/proc");
  if (!proc) return found;
  while (dirent* e = readdir(proc)) {
    const int pid = std::atoi(e->d_name);
    if (pid <= 0 || pid == getpid()) continue;
    if (Slurp(std::string("/proc/") + e->d_name + "/cmdline").find(needle) != std::string::npos)
      found.push_back(pid);
  }
  closedir(proc);
  return found;
}

std::vector<int> ChildrenOf(int parent) {
  std::vector<int> found;
  DIR* proc = opendir("/proc");
  if (!proc) return found;
  while (dirent* e = readdir(proc)) {
    const int pid = std::atoi(e->d_name);
    if (pid <= 0) continue;
    // Fields after the command name, which sits in parentheses.
    const std::string stat = Slurp(std::string("/proc/") + e->d_name + "/stat");
    const size_t close_paren = stat.rfind(')');
    if (close_paren == std::string::npos) continue;
    std::istringstream rest(stat.substr(close_paren + 1));
    char state = 0;
    int ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent && state != 'Z') found.push_back(pid);
  }
  closedir(proc);
  return found;
}
