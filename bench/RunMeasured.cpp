// Runs one command and reports its wall time, CPU time and peak memory, so
// that the figures belong to the measured process tree alone: a runner that
// forks itself (Python's does) lends the child its own resident set, which
// the kernel then counts as the child's peak.
//
// Usage: trel_bench_run RESULT PROGRAM [ARG...]
// Writes "WALL_SECONDS CPU_SECONDS PEAK_KIB STATUS" to the file RESULT. The
// peak is the largest resident set of any process of the tree (the program
// and the children it waited for), the figure GNU time reports; STATUS is
// the exit status, or 128 + the signal that ended the program.

#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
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
  pid_t r;
  do r = wait4(pid, &status, 0, &usage);
  while (r < 0 && errno == EINTR);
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
  std::fprintf(out, "%.6f %.6f %ld %d\n", wall, cpu, usage.ru_maxrss, code);
  return std::fclose(out) == 0 ? 0 : 2;
}
