// The library's threads shared between the calls that run at once. The
// test program runs with the library's thread count at 4 (its CMake file
// sets the environment), whatever the suite's OMP_NUM_THREADS.
#include <gtest/gtest.h>

#include <optional>

#include "common/MagickApi.h"
#include "common/MagickLibrary.h"

namespace {

MagickSizeType Threads() { return GetMagickResourceLimit(ThreadResource); }

// The limit never moves under a running call (the library frees its
// per-thread buffers by it); the next set-up shares the team among as many
// calls as ran at once before.
TEST(MagickLibrary, CallsRunningAtOnceShareTheLibrarysThreadsFromTheNextSetUp) {
  const struct {
    int at_once;
    MagickSizeType next;
  } cases[] = {{1, 4}, {2, 2}, {3, 1}, {5, 1}, {1, 4}};
  for (const auto& c : cases) {
    std::optional<MagickLibrary> held[5];
    held[0].emplace();
    const MagickSizeType set_up = Threads();
    for (int i = 1; i < c.at_once; ++i) {
      held[i].emplace();
      EXPECT_EQ(Threads(), set_up) << "changed while a call runs";
    }
    for (int i = c.at_once - 1; i >= 1; --i) {
      held[i].reset();
      EXPECT_EQ(Threads(), set_up) << "changed while a call runs";
    }
    held[0].reset();
    const MagickLibrary next;
    EXPECT_EQ(Threads(), c.next) << "after " << c.at_once << " at once";
  }
}

}  // namespace
