// The plug-in on several threads of one process, as the frame server's
// Prefetch runs it: for 1, 2, 4, 8 and the core count threads, each thread
// with its own trelreadseq instance, and all of them on one shared instance
// (the mode the plug-in declares), over a run of pictures. Every frame must
// equal the frame one thread made. Prints a Markdown table.
//
// Usage: trel_bench_threads PLUGIN FRAMES LABEL=PATTERN...

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "host/ScriptError.h"
#include "host/Session.h"

using namespace trel::host;

namespace {

uint64_t Hash(const VideoFrame& f) {
  uint64_t h = 1469598103934665603ull;
  for (int k = 0; k < f.GetHeight(); ++k) {
    const BYTE* row = f.GetReadPtr() + static_cast<ptrdiff_t>(k) * f.GetPitch();
    for (int x = 0; x < f.GetRowSize(); ++x) h = (h ^ row[x]) * 1099511628211ull;
  }
  return h;
}

int Cores() {
  cpu_set_t set;
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

struct Run {
  double seconds;
  std::vector<uint64_t> hashes;
};

// Frames 0 .. frames-1, each taken by the next free thread, which makes it
// with the instance `clips` gives that thread.
Run Make(Session& s, const std::vector<PClip>& clips, int threads, int frames) {
  std::atomic<int> next{0};
  Run run{0, std::vector<uint64_t>(frames)};
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&, t] {
      for (int n; (n = next++) < frames;)
        run.hashes[n] = Hash(*clips[t % clips.size()]->GetFrame(n, &s.env()));
    });
  for (std::thread& t : pool) t.join();
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s PLUGIN FRAMES LABEL=PATTERN...\n", argv[0]);
    return 2;
  }
  const int frames = std::atoi(argv[2]);
  std::vector<int> counts = {1, 2, 4, 8, Cores()};
  std::sort(counts.begin(), counts.end());
  counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
  try {
    Session s(argv[1]);
    std::printf("| Pictures | Threads | Instances | Seconds | FPS | x one thread | Frames |\n");
    std::printf("|---|---:|---|---:|---:|---:|---|\n");
    bool all_equal = true;
    for (int a = 3; a < argc; ++a) {
      const std::string arg = argv[a];
      const size_t eq = arg.find('=');
      const std::string label = arg.substr(0, eq), pattern = arg.substr(eq + 1);
      auto make = [&] {
        return s.env()
            .Call("trelreadseq", {s.env().SaveString(pattern)}, {{"stop", frames - 1}})
            .AsClip();
      };
      // Once untimed, so that the files are in the page cache for every row.
      const Run alone = Make(s, {make()}, 1, frames);
      double one = 0;
      for (const int n : counts)
        for (const bool shared : {false, true}) {
          if (shared && n == 1) continue;
          std::vector<PClip> clips;
          for (int t = 0; t < (shared ? 1 : n); ++t) clips.push_back(make());
          const Run r = Make(s, clips, n, frames);
          if (n == 1) one = r.seconds;
          const bool equal = r.hashes == alone.hashes;
          all_equal = all_equal && equal;
          std::printf("| %s | %d | %s | %.2f | %.1f | %.2f | %s |\n", label.c_str(), n,
                      shared ? "one shared" : "one each", r.seconds, frames / r.seconds,
                      one / r.seconds, equal ? "equal to one thread's" : "DIFFER");
          std::fflush(stdout);
        }
    }
    return all_equal ? 0 : 1;
  } catch (const ScriptError& e) {
    std::fprintf(stderr, "trel_bench_threads: %s\n", e.what());
    return 1;
  }
}
