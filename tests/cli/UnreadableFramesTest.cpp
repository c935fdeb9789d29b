// The end-of-run line: the count, and the runs of frame numbers, the one
// that reaches the last frame first.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/UnreadableFrames.h"

using trel::cli::UnreadableFrames;

namespace {

// The caller puts "frame" or "frames" into list itself; the "frames" after the counts is fixed, so
// one missing frame still reads "1 of 5 frames".
std::string Line(const std::string& counts, const std::string& list) {
  return "trel: " + counts + " frames had no readable file (" + list + "); see --frames or stop=";
}

TEST(UnreadableFrames, SummaryShowsTheTailAndTheRunsThatFit) {
  // Every tenth frame of 0-2000, and nothing from 1990 on: too many runs
  // for the line, so the longest go first.
  std::vector<int> scattered;
  for (int n = 5; n < 1990; n += 10) scattered.push_back(n);
  scattered.insert(scattered.end(), {300, 301, 302});
  // The feeding loop below walks this list with one cursor, so the numbers must ascend.
  std::sort(scattered.begin(), scattered.end());
  scattered.erase(std::unique(scattered.begin(), scattered.end()), scattered.end());
  // The last scattered number is 1985, so 1990–2000 stays a run of its own.
  for (int n = 1990; n <= 2000; ++n) scattered.push_back(n);
  // These are the unreadable frames: 4 + 1200 = 1204, with 301–1500 reaching the last frame of
  // 1501.
  std::vector<int> files_1_to_300 = {0, 50, 51, 200};
  for (int n = 301; n <= 1500; ++n) files_1_to_300.push_back(n);
  // When all runs fit, those after the tail keep frame order whatever their length: 9, 0, 2–4.
  const struct {
    int made;
    std::vector<int> unreadable;
    std::string summary;
  } cases[] = {
      {5, {}, ""},
      {1501, {}, ""},
      {5, {3}, Line("1 of 5", "frame 3")},
      {6, {3, 4}, Line("2 of 6", "frames 3\u20134")},
      {10, {0, 2, 3, 4, 9}, Line("5 of 10", "frames 9, 0, 2\u20134")},
      {10, {0, 2, 4, 6, 7}, Line("5 of 10", "frames 0, 2, 4, 6\u20137")},
      {1501, files_1_to_300, Line("1204 of 1501", "frames 301\u20131500, 0, 50\u201351, 200")},
      {2001, scattered,
       Line(std::to_string(scattered.size()) + " of 2001",
            "frames 1990\u20132000, 300\u2013302, 5, 15, 25, 35, 45, 55, 65, \u2026")},
  };
  for (const auto& c : cases) {
    UnreadableFrames u;
    size_t next = 0;
    for (int n = 0; n < c.made; ++n) {
      // The bounds check comes first because next equals the size once all listed frames are
      // passed.
      const bool missing = next < c.unreadable.size() && c.unreadable[next] == n;
      next += missing;
      u.Add(n, missing);
    }
    EXPECT_EQ(u.Summary(), c.summary);
  }
}

// More runs than are kept: the longest stay, and the tail.
TEST(UnreadableFrames, ManyRunsKeepTheLongest) {
  UnreadableFrames u;
  // Multiples of 3 lengthen both blocks by one frame: 5100 joins 5000–5099, and 99990 joins the
  // tail.
  for (int n = 0; n < 100000; ++n) u.Add(n, n % 3 == 0 || (n >= 5000 && n < 5100) || n > 99990);
  const std::string s = u.Summary();
  // The opening bracket pins the tail to first place; among runs of one frame the earliest come
  // first.
  EXPECT_NE(s.find("(frames 99990\u201399999, 5000\u20135100, 0, 3, "), std::string::npos) << s;
  EXPECT_NE(s.find(", \u2026); see"), std::string::npos) << s;
}

TEST(UnreadableFrames, HeldFramesGetALineOfTheirOwn) {
  UnreadableFrames u;
  // Held frames are counted apart from frame 0, giving 1 and 3 of 10.
  for (int n = 0; n < 10; ++n) u.Add(n, n == 0, n == 4 || n == 5 || n == 8);
  EXPECT_EQ(u.Summary(),
            "trel: 1 of 10 frames had no readable file (frame 0); see --frames or stop=\n"
            "trel: 3 of 10 frames had no readable file and hold the nearest readable one (frames "
            "4\u20135, 8)");
  // With only held frames, their line stands alone, without a leading newline.
  UnreadableFrames held_only;
  held_only.Add(0, false, true);
  EXPECT_EQ(held_only.Summary(),
            "trel: 1 of 1 frames had no readable file and hold the nearest readable one (frame 0)");
}

}  // namespace
