// Workers taking frames at once: every frame is taken exactly once, and what
// a worker has noted as its own once none is left is the last frame it
// really took, never one another worker won from it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "cli/FrameClaims.h"

namespace trel::cli {
namespace {

TEST(FrameClaims, EveryFrameOnceAndEachWorkerKnowsItsLast) {
  constexpr int kWorkers = 6;
  constexpr int kFirst = 3;
  constexpr int kLast = 60;
  for (int round = 0; round < 300; ++round) {
    FrameClaims claims(kWorkers, kFirst, kLast);
    std::vector<std::atomic<int>> times(kLast + 1);
    std::vector<int> last(kWorkers, -1);
    std::atomic<bool> go{false};
    std::vector<std::thread> workers;
    for (int k = 0; k < kWorkers; ++k)
      workers.emplace_back([&, k] {
        while (!go) {
        }
        for (int n; claims.Take(k, &n);) {
          ++times[n];
          last[k] = n;
        }
      });
    go = true;
    for (auto& w : workers) w.join();
    for (int n = 0; n <= kLast; ++n) ASSERT_EQ(times[n], n < kFirst ? 0 : 1) << "frame " << n;
    for (int k = 0; k < kWorkers; ++k)
      ASSERT_EQ(claims.Taken(k), last[k]) << "worker " << k << ", round " << round;
  }
}

}  // namespace
}  // namespace trel::cli
