// The library's threads shared between the calls that run at once. The
// test program runs with the library's thread count at 4 (its CMake file
// sets the environment), whatever the suite's OMP_NUM_THREADS.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "common/MagickApi.h"
#include "common/MagickLibrary.h"

namespace {

MagickSizeType Threads() { return GetMagickResourceLimit(ThreadResource); }

// Holds the library on `threads` threads at once (each `nested` deep), and
// gives the thread count each of them saw while all held it.
std::vector<MagickSizeType> HoldAtOnce(int threads, int nested) {
  std::mutex lock;
  std::condition_variable all_in, done;
  int in = 0;
  bool release = false;
  std::vector<MagickSizeType> seen(threads);
  std::vector<std::thread> running;
  for (int t = 0; t < threads; ++t)
    running.emplace_back([&, t] {
      std::vector<std::optional<MagickLibrary>> held(nested);
      for (auto& h : held) h.emplace();
      std::unique_lock<std::mutex> hold(lock);
      ++in;
      all_in.notify_all();
      done.wait(hold, [&] { return release; });
      seen[t] = Threads();
    });
  {
    std::unique_lock<std::mutex> hold(lock);
    all_in.wait(hold, [&] { return in == threads; });
    release = true;
  }
  done.notify_all();
  for (std::thread& t : running) t.join();
  return seen;
}

// The limit never moves under a running call (the library frees its
// per-thread buffers by it); the next set-up shares the team among as many
// threads as ran calls at once before. Nested holders on one thread are one.
TEST(MagickLibrary, ThreadsRunningCallsAtOnceShareTheLibrarysThreadsFromTheNextSetUp) {
  const struct {
    int threads, nested;
    MagickSizeType next;
  } cases[] = {{1, 1, 4}, {1, 3, 4}, {2, 1, 2}, {2, 2, 2}, {3, 1, 1}, {5, 1, 1}, {1, 1, 4}};
  for (const auto& c : cases) {
    MagickSizeType set_up;
    {
      const MagickLibrary first;
      set_up = Threads();
    }
    EXPECT_EQ(set_up, 4u);
    for (MagickSizeType seen : HoldAtOnce(c.threads, c.nested))
      EXPECT_EQ(seen, set_up) << "changed while calls run";
    const MagickLibrary next;
    EXPECT_EQ(Threads(), c.next) << c.threads << " threads at once, " << c.nested << " deep";
  }
}

}  // namespace
