// Clean-up that must run when a signal ends the command (Ctrl-C, kill, a
// closed terminal, a reader of its output that has gone): the registered functions run, newest
// first, and then the signal takes its default course. They run inside the signal handler, so they
// may only make async-signal-safe calls.
#pragma once

namespace trel::cli {

class FatalSignals {
 public:
  using Cleanup = void (*)();
  // Registering a function twice runs it once. Signals the caller chose to
  // ignore (nohup) stay ignored.
  static void OnSignal(Cleanup cleanup);
  // Runs them now, newest first, for an end no signal brings (the image
  // library's fatal exit).
  static void RunCleanups();
};

}  // namespace trel::cli
