// A frame rate given on the command line: "N/D", a whole number, or a
// decimal. A decimal that is an NTSC rate written short (23.976, 29.97,
// 59.94: N × 1000/1001 rounded to the digits given) stands for that rate,
// 24000/1001 and so on, as video people mean it; any other decimal is taken
// exactly (12.5 is 25/2).
#pragma once

#include <string>

namespace trel::cli {

struct FrameRate {
  unsigned numerator = 0;
  unsigned denominator = 0;

  // Raises UsageError for anything else, and for rates of 0 or with terms
  // past 2^31 - 1 after reduction.
  static FrameRate Parse(const std::string& text);

  std::string Text() const { return std::to_string(numerator) + "/" + std::to_string(denominator); }
};

}  // namespace trel::cli
