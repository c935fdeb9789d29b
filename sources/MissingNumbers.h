// The file numbers a clip has found without a readable file, as runs, so
// that looking past a gap costs one step however long the gap is. Frames
// are made on several threads at once, so every call takes the lock.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

class MissingNumbers {
 public:
  void Add(int64_t number) { Add(number, number); }
  // Numbers first to last, both included.
  void Add(int64_t first, int64_t last);

  // The nearest number below `number`, and at least `floor`, not known to
  // be missing.
  std::optional<int64_t> Before(int64_t number, int64_t floor) const;
  // The nearest number above `number`, and at most `ceiling`, not known to
  // be missing.
  std::optional<int64_t> After(int64_t number, int64_t ceiling) const;

 private:
  // The run holding `number`, if any, as an iterator into runs_.
  std::map<int64_t, int64_t>::const_iterator RunOf(int64_t number) const;

  mutable std::mutex lock_;
  std::map<int64_t, int64_t> runs_;  // first -> last, apart and not touching
};
