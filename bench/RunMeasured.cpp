// Runs one command and reports its wall time, CPU time and memory, so that
// the figures belong to the measured process tree alone: a runner that
// forks itself (Python's does) lends the child its own resident set, which
// the kernel then counts as the child's peak.
//
// Usage: trel_bench_run RESULT PROGRAM [ARG...]
// Writes "WALL_SECONDS CPU_SECONDS PSS_KIB STATUS MAXRSS_KIB" to the file
// RESULT. PSS_KIB is the largest sum, over the samples taken every 10 ms, of
// the proportional set sizes of every process of the tree (the program and
// all its descendants): memory shared between them, as the frames a worker
// lends the command, counts once. 0 when the run ended before a sample.
// MAXRSS_KIB is the largest resident set of any one process of the tree,
// the figure GNU time reports; STATUS is the exit status, or 128 + the
// signal that ended the program.

#include <dirent.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <vector>

namespace {

double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The parent of process p, from /proc/p/stat (after the command's name,
// which may hold anything but ends at the last parenthesis); -1 if gone.
pid_t ParentOf(pid_t p) {
  char path[64], line[1024];
  std::snprintf(path, sizeof path, "/proc/%d/stat", p);
  FILE* f = std::fopen(path, "r");
  if (!f) return -1;
  const size_t n = std::fread(line, 1, sizeof line - 1, f);
  std::fclose(f);
  line[n] = '\0';
  const char* end = std::strrchr(line, ')');
  char state = 0;
  int parent = -1;
  if (!end || std::sscanf(end + 1, " %c %d", &state, &parent) != 2) return -1;
  return parent;
}

long PssOf(pid_t p) {
  char path[64], line[256];
  std::snprintf(path, sizeof path, "/proc/%d/smaps_rollup", p);
  FILE* f = std::fopen(path, "r");
  if (!f) return 0;
  long kib = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "Pss:", 4) == 0) {
      kib = std::atol(line + 4);
      break;
    }
  std::fclose(f);
  return kib;
}

// The summed Pss of `root` and every process descended from it.
long TreePss(pid_t root) {
  std::map<pid_t, std::vector<pid_t>> children;
  if (DIR* d = opendir("/proc")) {
    while (const dirent* e = readdir(d)) {
      char* end = nullptr;
      const long p = std::strtol(e->d_name, &end, 10);
      if (p <= 0 || *end) continue;
      const pid_t parent = ParentOf(static_cast<pid_t>(p));
      if (parent > 0) children[parent].push_back(static_cast<pid_t>(p));
    }
    closedir(d);
  }
  long sum = 0;
  std::vector<pid_t> todo = {root};
  std::set<pid_t> seen;
  while (!todo.empty()) {
    const pid_t p = todo.back();
    todo.pop_back();
    if (!seen.insert(p).second) continue;
    sum += PssOf(p);
    for (const pid_t c : children[p]) todo.push_back(c);
  }
  return sum;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s RESULT PROGRAM [ARG...]\n", argv[0]);
    return 2;
  }
  const double start = Now();
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("trel_bench_run: fork");
    return 2;
  }
  if (pid == 0) {
    execvp(argv[2], argv + 2);
    std::perror("trel_bench_run: exec");
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  long pss = 0;
  pid_t r;
  for (;;) {
    r = wait4(pid, &status, WNOHANG, &usage);
    if (r != 0 && !(r < 0 && errno == EINTR)) break;
    if (r == 0) {
      pss = std::max(pss, TreePss(pid));
      usleep(10000);
    }
  }
  const double wall = Now() - start;
  if (r != pid) {
    std::perror("trel_bench_run: wait");
    return 2;
  }
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  const int code = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
  FILE* out = std::fopen(argv[1], "w");
  if (!out) {
    std::perror("trel_bench_run: result file");
    return 2;
  }
  std::fprintf(out, "%.6f %.6f %ld %d %ld\n", wall, cpu, pss, code, usage.ru_maxrss);
  return std::fclose(out) == 0 ? 0 : 2;
}
