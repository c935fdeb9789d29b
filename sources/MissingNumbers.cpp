/*
 * Keeps the numbers as merged runs in a map under one lock: Add joins neighbours, so that Before
 * and After can step over a single run and land on a number outside every run.
 */
#include "sources/MissingNumbers.h"

void MissingNumbers::Add(int64_t first, int64_t last) {
  if (first > last) return;
  std::lock_guard<std::mutex> hold(lock_);
  // Takes in every run that overlaps or touches first..last.
  auto it = runs_.upper_bound(first);
  // With runs 1-3 and 7-9, adding 4-6 steps back to 1-3 because 3 >= 4 - 1, then takes in 7-9
  // because 7 <= 6 + 1, leaving 1-9.
  if (it != runs_.begin() && std::prev(it)->second >= first - 1) --it;
  while (it != runs_.end() && it->first <= last + 1) {
    if (it->first < first) first = it->first;
    if (it->second > last) last = it->second;
    it = runs_.erase(it);
  }
  runs_.emplace(first, last);
}

// The caller must already hold lock_, which is not recursive.
std::map<int64_t, int64_t>::const_iterator MissingNumbers::RunOf(int64_t number) const {
  auto it = runs_.upper_bound(number);
  if (it == runs_.begin()) return runs_.end();
  --it;
  return it->second >= number ? it : runs_.end();
}

std::optional<int64_t> MissingNumbers::Before(int64_t number, int64_t floor) const {
  std::lock_guard<std::mutex> hold(lock_);
  int64_t candidate = number - 1;
  const auto run = RunOf(candidate);
  if (run != runs_.end()) candidate = run->first - 1;
  if (candidate < floor) return std::nullopt;
  return candidate;
}

std::optional<int64_t> MissingNumbers::After(int64_t number, int64_t ceiling) const {
  std::lock_guard<std::mutex> hold(lock_);
  int64_t candidate = number + 1;
  const auto run = RunOf(candidate);
  if (run != runs_.end()) candidate = run->second + 1;
  if (candidate > ceiling) return std::nullopt;
  return candidate;
}
