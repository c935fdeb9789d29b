/*
 * Keeps a small table of clean-up functions and runs them when one of four signals ends the
 * process. The first registration installs the handler, and later ones only add to the table it
 * reads.
 */
#include "cli/FatalSignals.h"

#include <cerrno>
#include <csignal>
#include <initializer_list>

namespace trel::cli {

namespace {

constexpr int kMaxCleanups = 8;
FatalSignals::Cleanup g_cleanups[kMaxCleanups];
volatile std::sig_atomic_t g_count = 0;

void RunCleanupsAndDie(int signal) {
  const int saved = errno;
  FatalSignals::RunCleanups();
  errno = saved;
  std::signal(signal, SIG_DFL);
  // The signal is blocked while its handler runs, so this raise stays pending and ends the process
  // by the default action once the handler returns.
  raise(signal);
}

}  // namespace

void FatalSignals::RunCleanups() {
  for (int i = g_count - 1; i >= 0; --i) g_cleanups[i]();
}

void FatalSignals::OnSignal(Cleanup cleanup) {
  for (int i = 0; i < g_count; ++i)
    if (g_cleanups[i] == cleanup) return;
  if (g_count == kMaxCleanups) return;
  g_cleanups[g_count] = cleanup;
  g_count = g_count + 1;
  if (g_count > 1) return;
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    struct sigaction old {};
    if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction act {};
    act.sa_handler = RunCleanupsAndDie;
    sigemptyset(&act.sa_mask);
    // One clean-up at a time, whichever of the signals comes.
    for (int other : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&act.sa_mask, other);
    sigaction(s, &act, nullptr);
  }
}

}  // namespace trel::cli
