/*
 * Reads a rate as a fraction, from N/D, a decimal or a whole number, and reduces it to lowest
 * terms. The limit on the terms is checked after the reduction, so 6000000000/200000000 passes as
 * 30/1.
 */
#include "cli/FrameRate.h"

#include <climits>
#include <cstdint>
#include <numeric>

#include "cli/UsageError.h"

namespace trel::cli {

namespace {

// Digits only, at most 18 of them.
bool Digits(const std::string& s, uint64_t* out) {
  if (s.empty() || s.size() > 18) return false;
  uint64_t v = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  *out = v;
  return true;
}

}  // namespace

FrameRate FrameRate::Parse(const std::string& text) {
  const UsageError bad("--fps takes a rate such as 24, 24000/1001 or 23.976, not \"" + text + "\"");
  uint64_t num = 0, den = 1;
  const size_t slash = text.find('/');
  const size_t dot = text.find('.');
  if (slash != std::string::npos) {
    if (!Digits(text.substr(0, slash), &num) || !Digits(text.substr(slash + 1), &den)) throw bad;
  } else if (dot != std::string::npos) {
    const std::string whole = text.substr(0, dot), fraction = text.substr(dot + 1);
    uint64_t w = 0, f = 0;
    // Nine digits on each side keep w * scale + f below 10^18.
    if (!Digits(whole, &w) || !Digits(fraction, &f) || whole.size() > 9 || fraction.size() > 9)
      throw bad;
    uint64_t scale = 1;
    for (size_t i = 0; i < fraction.size(); ++i) scale *= 10;
    num = w * scale + f;
    den = scale;
    // N × 1000/1001 rounded to as many digits: the NTSC rate meant.
    const uint64_t n = (num * 1001 + den * 500) / (den * 1000);
    if (num % den != 0 && n > 0 && n <= 1000 && (n * 1000 * scale * 2 + 1001) / (1001 * 2) == num) {
      num = n * 1000;
      den = 1001;
    }
  } else if (!Digits(text, &num)) {
    throw bad;
  }
  if (num == 0 || den == 0) throw UsageError("--fps must be above 0, not \"" + text + "\"");
  const uint64_t g = std::gcd(num, den);
  num /= g;
  den /= g;
  if (num > INT_MAX || den > INT_MAX)
    throw UsageError("--fps " + text + " has terms past " + std::to_string(INT_MAX));
  return FrameRate{static_cast<unsigned>(num), static_cast<unsigned>(den)};
}

}  // namespace trel::cli
