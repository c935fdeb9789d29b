// Runs the trel command (or a shell line) as a child with a time limit, so
// that a hang fails the test instead of stalling the suite.
#pragma once

#include <string>
#include <vector>

struct TrelRun {
  // The exit status, or 128 + the signal that ended the child.
  int status = -1;
  bool timed_out = false;
  std::string out;
  std::string err;
  // Peak resident memory of the child, in kilobytes.
  long max_rss_kb = 0;
  double seconds = 0;
};

extern const std::string kTrel;

// A running child: its output read as the test chooses.
class TrelChild {
 public:
  // argv[0] is the program; cwd the child's folder.
  TrelChild(const std::vector<std::string>& argv, const std::string& cwd);
  ~TrelChild();
  TrelChild(const TrelChild&) = delete;
  TrelChild& operator=(const TrelChild&) = delete;

  int pid() const { return pid_; }
  // Reads until `bytes` more of standard output have come or the time is
  // up; false on time-out or end of output.
  bool ReadOut(size_t bytes, int timeout_seconds);
  // Reads everything to the end (killing the child's group on time-out) and
  // collects its status.
  TrelRun Finish(int timeout_seconds);
  const std::string& out() const { return run_.out; }

 private:
  bool Pump(int timeout_ms);
  int pid_ = -1;
  int fds_[2] = {-1, -1};
  TrelRun run_;
  double start_ = 0;
  bool finished_ = false;
};

// The children of a process (the workers of a trel run).
std::vector<int> ChildrenOf(int pid);

// trel with these arguments, in folder cwd, stdin from /dev/null.
TrelRun RunTrel(const std::vector<std::string>& args, const std::string& cwd,
                int timeout_seconds = 120);
// A line for /bin/sh, in folder cwd; "$TREL" names the command.
TrelRun RunShell(const std::string& line, const std::string& cwd, int timeout_seconds = 120);

// Processes whose command line mentions `needle` (workers left behind).
std::vector<int> ProcessesMentioning(const std::string& needle);
