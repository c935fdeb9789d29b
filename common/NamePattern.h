// A printf-style file-name pattern that is safe to take from a user: at most
// one integer conversion (flags from "-+ #0", an optional width, then one of
// d i u x X o) and any number of "%%". The pattern itself never reaches
// printf; only a format rebuilt from the parsed conversion does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

class NamePattern {
 public:
  // On refusal, error() says why, phrased to follow the quoted pattern, e.g.
  // "may hold only one integer conversion".
  explicit NamePattern(const std::string& pattern);

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  bool has_conversion() const { return conversion_ != 0; }
  // Whether a name may hold blanks the conversion adds: a width without the
  // 0 flag ("%4d"), or the - or space flags.
  bool pads_with_spaces() const {
    const bool left = flags_.find('-') != std::string::npos;
    return flags_.find(' ') != std::string::npos ||
           (width_ > 1 && (left || flags_.find('0') == std::string::npos));
  }

  // The name for number i, or nullopt if it would be longer than max_length
  // characters (or the pattern was refused). Unsigned conversions show a
  // negative number as printf shows a negative int when it fits one, and as
  // its 64-bit two's complement otherwise.
  std::optional<std::string> Expand(int64_t i, size_t max_length) const;

  // The number whose expansion is exactly name (same width, padding, sign
  // and case), if there is one: so that a folder's entries can be matched
  // against the names of a long range without expanding every number of it.
  // Unsigned conversions give the number as written, never negative.
  std::optional<int64_t> NumberOf(const std::string& name) const;

  // The literal text before the conversion.
  const std::string& prefix() const { return prefix_; }
  // The literal text after it; all text without a conversion.
  const std::string& suffix() const { return suffix_; }

 private:
  std::string prefix_;  // literal text before the conversion, "%%" undone
  std::string suffix_;  // literal text after it (all text if there is none)
  std::string flags_;
  size_t width_ = 0;
  char conversion_ = 0;
  std::string error_;
};
