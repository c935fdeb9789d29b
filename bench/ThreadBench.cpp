// The plug-in on several threads of one process, as the frame server's
// Prefetch runs it: for 1, 2, 4, 8 and the core count threads, each thread
// with its own trelreadseq instance, and all of them on one shared instance
// (the mode the plug-in declares), over a run of pictures. Every frame must
// equal the frame one thread made. Prints a Markdown table.
//
// Usage: trel_bench_threads PLUGIN FRAMES LABEL=PATTERN[,WORD...]...
// Words after the pattern make the clip trelmog(trelreadseq(PATTERN), WORDS).

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/ScriptError.h"
#include "host/Session.h"

using namespace trel::host;

namespace {

// Cheap beside making the frame, so that the table times the plug-in.
size_t Hash(const VideoFrame& f) {
  size_t h = 0;
  for (int k = 0; k < f.GetHeight(); ++k) {
    const char* row =
        reinterpret_cast<const char*>(f.GetReadPtr()) + static_cast<ptrdiff_t>(k) * f.GetPitch();
    h = h * 1099511628211ull ^
        std::hash<std::string_view>()(std::string_view(row, static_cast<size_t>(f.GetRowSize())));
  }
  return h;
}

int Cores() {
  cpu_set_t set;
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

double CpuSeconds() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Run {
  double seconds;
  double cpu;
  std::vector<size_t> hashes;
};

// Frames 0 .. frames-1, each taken by the next free thread, which makes it
// with the instance `clips` gives that thread.
Run Make(Session& s, const std::vector<PClip>& clips, int threads, int frames) {
  std::atomic<int> next{0};
  Run run{0, 0, std::vector<size_t>(frames)};
  const double cpu = CpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&, t] {
      for (int n; (n = next++) < frames;)
        run.hashes[n] = Hash(*clips[t % clips.size()]->GetFrame(n, &s.env()));
    });
  for (std::thread& t : pool) t.join();
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.cpu = CpuSeconds() - cpu;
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
    std::printf(
        "| Clip | Threads | Instances | Seconds | FPS | x one thread | CPU ms a frame | Frames "
        "|\n");
    std::printf("|---|---:|---|---:|---:|---:|---:|---|\n");
    bool all_equal = true;
    for (int a = 3; a < argc; ++a) {
      const std::string arg = argv[a];
      const size_t eq = arg.find('=');
      const std::string label = arg.substr(0, eq);
      std::vector<AVSValue> words;
      size_t at = eq + 1, comma;
      while ((comma = arg.find(',', at)) != std::string::npos) {
        words.push_back(s.env().SaveString(arg.substr(at, comma - at)));
        at = comma + 1;
      }
      words.push_back(s.env().SaveString(arg.substr(at)));
      const AVSValue pattern = words.front();
      words.front() = AVSValue();
      auto make = [&] {
        words.front() = s.env().Call("trelreadseq", {pattern}, {{"stop", frames - 1}});
        return words.size() == 1 ? words.front().AsClip()
                                 : s.env().Call("trelmog", words, {}).AsClip();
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
          std::printf("| %s | %d | %s | %.2f | %.1f | %.2f | %.1f | %s |\n", label.c_str(), n,
                      shared ? "one shared" : "one a thread", r.seconds, frames / r.seconds,
                      one / r.seconds, 1000 * r.cpu / frames,
                      equal ? "equal to one thread's" : "DIFFER");
          std::fflush(stdout);
        }
    }
    return all_equal ? 0 : 1;
  } catch (const ScriptError& e) {
    std::fprintf(stderr, "trel_bench_threads: %s\n", e.what());
    return 1;
  }
}
