/*
 * Gathers the numbers of unreadable and held frames as runs of consecutive numbers and turns them
 * into the closing message. Add feeds the two Runs, which extend the newest run or open another;
 * Summary asks each non-empty one for its List, passing the last frame made.
 */
#include "cli/UnreadableFrames.h"

#include <algorithm>

namespace trel::cli {

namespace {

long Length(const std::pair<int, int>& run) {
  return static_cast<long>(run.second) - run.first + 1;
}

// Characters on the screen: the dash and the ellipsis are one each.
size_t Width(const std::string& s) {
  // UTF-8 continuation bytes start with the bits 10 and are not counted, so 301–1500 is 8 wide
  // though it takes 10 bytes.
  size_t w = 0;
  for (const char c : s) w += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return w;
}

}  // namespace

void UnreadableFrames::Add(int n, bool unreadable, bool held) {
  ++made_;
  last_ = n;
  if (unreadable) unreadable_.Add(n);
  if (held) held_.Add(n);
}

void UnreadableFrames::Runs::Add(int n) {
  // Counts frames, not runs, so the total stays right after a run is dropped.
  ++count_;
  if (!runs_.empty() && runs_.back().second + 1 == n) {
    runs_.back().second = n;
    return;
  }
  if (runs_.size() > kKept) {
    // The shortest of the closed runs, the latest of equals, goes.
    auto shortest = runs_.end() - 1;
    for (auto r = runs_.begin(); r != runs_.end(); ++r)
      if (Length(*r) <= Length(*shortest)) shortest = r;
    runs_.erase(shortest);
    dropped_ = true;
  }
  runs_.push_back({n, n});
}

std::string UnreadableFrames::Text(const Run& run) {
  std::string s = std::to_string(run.first);
  if (run.second != run.first) s += "\u2013" + std::to_string(run.second);
  return s;
}

std::string UnreadableFrames::Runs::List(int last) const {
  std::vector<Run> rest = runs_;
  std::vector<Run> shown;
  // Needs at least one run, which Summary ensures by checking count() first.
  if (rest.back().second == last) {
    shown.push_back(rest.back());
    rest.pop_back();
  }
  auto width = [](const std::vector<Run>& runs) {
    size_t w = 0;
    for (const Run& r : runs) w += Width(Text(r)) + 2;
    return w;
  };
  // Each run is counted with a two-character separator that the last one lacks, hence the extra 2:
  // 301–1500, 0, 50–51 and 200 take 10 + 3 + 7 + 5 = 25 of 50, so all are shown.
  const bool all = !dropped_ && width(shown) + width(rest) <= kWidth + 2;
  if (!all) {
    // The stable sort leaves runs of equal length in frame order.
    std::stable_sort(rest.begin(), rest.end(),
                     [](const Run& a, const Run& b) { return Length(a) > Length(b); });
    std::vector<Run> fit;
    // Room for ", …" at the end.
    size_t used = width(shown) + 3;
    for (const Run& r : rest) {
      const size_t w = Width(Text(r)) + 2;
      if (used + w > kWidth + 2) break;
      fit.push_back(r);
      used += w;
    }
    if (shown.empty() && fit.empty()) fit.push_back(rest.front());
    rest = fit;
  }
  shown.insert(shown.end(), rest.begin(), rest.end());
  std::string list;
  for (const Run& r : shown) list += (list.empty() ? "" : ", ") + Text(r);
  if (!all) list += ", \u2026";
  return (count_ == 1 ? "frame " : "frames ") + list;
}

std::string UnreadableFrames::Summary() const {
  std::string s;
  if (unreadable_.count() > 0)
    s = "trel: " + std::to_string(unreadable_.count()) + " of " + std::to_string(made_) +
        " frames had no readable file (" + unreadable_.List(last_) + "); see --frames or stop=";
  if (held_.count() > 0) {
    if (!s.empty()) s += "\n";
    s += "trel: " + std::to_string(held_.count()) + " of " + std::to_string(made_) +
         " frames had no readable file and hold the nearest readable one (" + held_.List(last_) +
         ")";
  }
  return s;
}

}  // namespace trel::cli
