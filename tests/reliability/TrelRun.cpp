/*
 * Runs the trel command for the tests, directly or through a shell, and searches /proc for the
 * processes a run has started or left. Both ways of running share one set of options and wait for
 * the end or the time limit. Each search is a single pass over the process table, so a caller
 * waiting for processes to appear or go must ask again.
 */
#include "tests/reliability/TrelRun.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "tests/support/FileBytes.h"

const std::string kTrel = TREL_BUILD_DIR "/trel";

ChildOptions TrelOptions(const std::string& cwd) {
  ChildOptions options;
  options.cwd = cwd;
  options.env = {{"TREL", kTrel}};
  // Lets a test signal the command and its workers together, through the negated process id.
  options.own_group = true;
  return options;
}

ChildResult RunTrel(const std::vector<std::string>& args, const std::string& cwd,
                    int timeout_seconds) {
  std::vector<std::string> argv{kTrel};
  argv.insert(argv.end(), args.begin(), args.end());
  return ChildProcess(argv, TrelOptions(cwd)).Finish(timeout_seconds);
}

ChildResult RunShell(const std::string& line, const std::string& cwd, int timeout_seconds) {
  return ChildProcess({"/bin/sh", "-c", line}, TrelOptions(cwd)).Finish(timeout_seconds);
}

std::vector<int> ProcessesMentioning(const std::string& needle) {
  std::vector<int> found;
  DIR* proc = opendir("/proc");
  if (!proc) return found;
  while (dirent* e = readdir(proc)) {
    const int pid = std::atoi(e->d_name);
    // Entries that are not processes, such as "self", come out of atoi as 0.
    if (pid <= 0 || pid == getpid()) continue;
    if (FileContents(std::string("/proc/") + e->d_name + "/cmdline").find(needle) !=
        std::string::npos)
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
    const std::string stat = FileContents(std::string("/proc/") + e->d_name + "/stat");
    // The last parenthesis, as the name may hold some itself: "12 (a) b) S 7" must give state S
    // and parent 7.
    const size_t close_paren = stat.rfind(')');
    if (close_paren == std::string::npos) continue;
    std::istringstream rest(stat.substr(close_paren + 1));
    char state = 0;
    int ppid = 0;
    rest >> state >> ppid;
    // A zombie has already ended and only waits to be collected, so it does not count.
    if (ppid == parent && state != 'Z') found.push_back(pid);
  }
  closedir(proc);
  return found;
}
