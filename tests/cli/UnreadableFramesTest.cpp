// The end-of-run line: the count, and the first runs of frame numbers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/UnreadableFrames.h"

using trel::cli::UnreadableFrames;

namespace {

TEST(UnreadableFrames, SummaryShowsTheCountAndTheFirstThreeRuns) {
  const struct {
    int made;
    std::vector<int> unreadable;
    std::string summary;
  } cases[] = {
      {5, {}, ""},
      {1501, {}, ""},
      {5, {3}, "trel: 1 of 5 frames had no readable file (frame 3); see --frames or stop="},
      {6,
       {3, 4},
       "trel: 2 of 6 frames had no readable file (frames 3\u20134); see --frames or stop="},
      {10,
       {0, 2, 3, 4, 9},
       "trel: 5 of 10 frames had no readable file (frames 0, 2\u20134, 9); see --frames or stop="},
      {10,
       {0, 2, 4, 6, 7, 9},
       "trel: 6 of 10 frames had no readable file (frames 0, 2, 4, \u2026); see --frames or stop="},
  };
  for (const auto& c : cases) {
    UnreadableFrames u;
    size_t next = 0;
    for (int n = 0; n < c.made; ++n) {
      const bool missing = next < c.unreadable.size() && c.unreadable[next] == n;
      next += missing;
      u.Add(n, missing);
    }
    EXPECT_EQ(u.Summary(), c.summary);
  }
  // 1250 of 1501, frames 251 to 1500: one run however long.
  UnreadableFrames u;
  for (int n = 0; n <= 1500; ++n) u.Add(n, n > 250);
  EXPECT_EQ(u.Summary(),
            "trel: 1250 of 1501 frames had no readable file (frames 251\u20131500); see --frames "
            "or stop=");
}

}  // namespace
