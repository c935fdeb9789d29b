// The numbers of a sequence's files, found by listing the pattern's folder
// once and keeping the names its expansion gives exactly (same width,
// padding and case), never by trying names one by one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/NamePattern.h"

class FileNumbers {
 public:
  // Numbers from low to high whose name, expanded, is at most max_name
  // characters and names a regular file. A format prefix the library knows
  // ("png:") and a trailing image selection ("[0]") are not part of the
  // file's name. Raises std::runtime_error, naming `pattern` as the script
  // gave it, for a pattern without a conversion, one whose number is in a
  // folder's name, or a folder that cannot be listed.
  FileNumbers(const std::string& pattern, const NamePattern& names, int64_t low, int64_t high,
              size_t max_name);

  // In increasing order.
  const std::vector<int32_t>& numbers() const { return numbers_; }
  // The folder listed, as the library would open it.
  const std::string& folder() const { return folder_; }

 private:
  std::vector<int32_t> numbers_;
  std::string folder_;
};
