// The library's threads shared between the calls that run at once. The
// test program runs with the library's thread count at 4 (its CMake file
// sets the environment), whatever the suite's OMP_NUM_THREADS.
#include <gtest/gtest.h>

#include <optional>

#include "common/MagickApi.h"
#include "common/MagickLibrary.h"

namespace {

MagickSizeType Threads() { return GetMagickResourceLimit(ThreadResource); }

TEST(MagickLibrary, CallsRunningAtOnceShareTheLibrarysThreads) {
  std::optional<MagickLibrary> first;
  first.emplace();
  ASSERT_EQ(Threads(), 4u) << "the test's environment sets 4";
  {
    const MagickLibrary second;
    EXPECT_EQ(Threads(), 2u);
    {
      const MagickLibrary third;
      EXPECT_EQ(Threads(), 1u);
      const MagickLibrary fourth, fifth;
      EXPECT_EQ(Threads(), 1u) << "never below one";
    }
    EXPECT_EQ(Threads(), 2u);
  }
  // One call alone keeps the whole count.
  EXPECT_EQ(Threads(), 4u);
  first.reset();
}

}  // namespace
