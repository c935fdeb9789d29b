// Runs a program as a child process and collects what it printed, under a
// time limit where a hang must fail the test instead of stalling the suite.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

struct ChildResult {
  // The exit status, or 128 + the signal that ended the child.
  int status = -1;
  bool timed_out = false;
  std::string out;
  std::string err;
  // Peak resident memory of the child, in kilobytes.
  long max_rss_kb = 0;
  double seconds = 0;
};

struct ChildOptions {
  // The child's working folder; empty for ours.
  std::string cwd;
  // Variables set in the child's environment.
  std::vector<std::pair<std::string, std::string>> env;
  // Its own process group, so that a time-out ends the child and its
  // workers together.
  bool own_group = false;
};

// A running child, standard input /dev/null: its output read as the test
// chooses.
class ChildProcess {
 public:
  // argv[0] is the program's path.
  ChildProcess(const std::vector<std::string>& argv, const ChildOptions& options = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  int pid() const { return pid_; }
  // Reads until `bytes` more of standard output have come or the time is
  // up; false on time-out or end of output.
  bool ReadOut(size_t bytes, int timeout_seconds);
  // Reads everything to the end and collects the child's status. With a
  // time limit (not negative), a child still running then is killed.
  ChildResult Finish(int timeout_seconds = -1);
  const std::string& out() const { return result_.out; }

 private:
  // One wait of up to timeout_ms (-1: no limit) and one read from each
  // ready pipe; false once both pipes are closed.
  bool Pump(int timeout_ms);
  void Kill();

  int pid_ = -1;
  bool own_group_ = false;
  int fds_[2] = {-1, -1};
  ChildResult result_;
  double start_ = 0;
  bool finished_ = false;
};

// The program to its end, with no time limit.
ChildResult RunChild(const std::vector<std::string>& argv, const std::string& cwd = "");
