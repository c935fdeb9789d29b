/*
 * Turns the text of --frames into a range in two stages. Parse checks the form and order without
 * knowing the clip, and Resolve fits the result to the clip's length once that is known.
 */
#include "cli/FrameRange.h"

#include <climits>
#include <stdexcept>

#include "cli/UsageError.h"

namespace trel::cli {

namespace {

// Digits only: signs, spaces and suffixes are refused rather than guessed at.
bool ParseNumber(const std::string& s, int* out) {
  // INT_MAX has 10 digits, so longer text is refused, leading zeros included, and v cannot
  // overflow before it is compared below.
  if (s.empty() || s.size() > 10) return false;
  long long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v > INT_MAX) return false;
  *out = static_cast<int>(v);
  return true;
}

}  // namespace

FrameRange FrameRange::Parse(const std::string& text) {
  FrameRange r;
  r.all_ = false;
  r.text_ = text;
  const size_t dash = text.find('-');
  bool ok;
  if (dash == std::string::npos) {
    ok = ParseNumber(text, &r.asked_.first);
    r.asked_.last = r.asked_.first;
  } else {
    // "A-" runs to the clip's last frame, "-B" from its first.
    const std::string a = text.substr(0, dash), b = text.substr(dash + 1);
    r.to_end_ = b.empty();
    ok = !(a.empty() && b.empty()) && (a.empty() || ParseNumber(a, &r.asked_.first)) &&
         (r.to_end_ || ParseNumber(b, &r.asked_.last));
    // INT_MAX passes the order check below whatever A is. It also lets Resolve refuse an A past
    // the clip: "50-" on a clip of 50 frames misses the open-ended case and then fails the test on
    // last.
    if (r.to_end_) r.asked_.last = INT_MAX;
  }
  if (!ok)
    throw UsageError("--frames takes A-B, A-, -B or N (frame numbers from 0), not \"" + text +
                     "\"");
  if (r.asked_.first > r.asked_.last)
    throw UsageError("--frames " + text + ": the first frame comes after the last");
  return r;
}

FrameRange::Frames FrameRange::Resolve(int num_frames) const {
  if (num_frames <= 0) throw std::runtime_error("the clip has no frames");
  if (all_) return Frames{0, num_frames - 1};
  if (to_end_ && asked_.first < num_frames) return Frames{asked_.first, num_frames - 1};
  if (asked_.last >= num_frames)
    throw std::runtime_error("--frames " + text_ + " lies outside the clip, whose frames are 0-" +
                             std::to_string(num_frames - 1));
  return asked_;
}

}  // namespace trel::cli
