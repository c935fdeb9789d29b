#include "cli/UnreadableFrames.h"

namespace trel::cli {

void UnreadableFrames::Add(int n, bool unreadable) {
  ++made_;
  if (!unreadable) return;
  ++unreadable_;
  if (!runs_.empty() && runs_.back().second + 1 == n)
    runs_.back().second = n;
  else if (runs_.size() <= kShown)
    runs_.push_back({n, n});
}

std::string UnreadableFrames::Summary() const {
  if (unreadable_ == 0) return std::string();
  std::string list;
  for (size_t i = 0; i < runs_.size() && i < kShown; ++i) {
    if (i > 0) list += ", ";
    list += std::to_string(runs_[i].first);
    if (runs_[i].second != runs_[i].first) list += "\u2013" + std::to_string(runs_[i].second);
  }
  if (runs_.size() > kShown) list += ", \u2026";
  return "trel: " + std::to_string(unreadable_) + " of " + std::to_string(made_) +
         " frames had no readable file (" + (unreadable_ == 1 ? "frame " : "frames ") + list +
         "); see --frames or stop=";
}

}  // namespace trel::cli
