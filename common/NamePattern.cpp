#include "common/NamePattern.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr const char kFlags[] = "-+ #0";
constexpr const char kConversions[] = "diuxXo";

bool In(const char* set, const std::string& s, size_t p) {
  return p < s.size() && s[p] != '\0' && std::strchr(set, s[p]);
}

// The refused conversion starting at `begin`, as printf would read it
// ("%ld", "%.3d", "%*d"), so the message quotes it whole.
std::string QuoteConversion(const std::string& s, size_t begin) {
  size_t p = begin + 1;
  while (In("-+ #0123456789*$'", s, p)) ++p;
  if (In(".", s, p)) {
    ++p;
    while (In("0123456789*$", s, p)) ++p;
  }
  while (In("hlLqjzt", s, p)) ++p;
  const bool letter =
      p < s.size() && ((s[p] >= 'a' && s[p] <= 'z') || (s[p] >= 'A' && s[p] <= 'Z'));
  if (p < s.size() && (letter || p == begin + 1)) ++p;
  return s.substr(begin, p - begin);
}

// Widths are clamped here while parsing so the number cannot overflow;
// any width this large exceeds every name limit anyway.
constexpr size_t kWidthCap = size_t{1} << 30;

}  // namespace

NamePattern::NamePattern(const std::string& pattern) {
  std::string* literal = &prefix_;
  for (size_t p = 0; p < pattern.size(); ++p) {
    const char c = pattern[p];
    if (c != '%') {
      literal->push_back(c);
      continue;
    }
    if (p + 1 < pattern.size() && pattern[p + 1] == '%') {
      literal->push_back('%');
      ++p;
      continue;
    }
    const size_t begin = p++;
    std::string flags;
    while (In(kFlags, pattern, p)) flags.push_back(pattern[p++]);
    size_t width = 0;
    while (p < pattern.size() && pattern[p] >= '0' && pattern[p] <= '9') {
      width = width * 10 + static_cast<size_t>(pattern[p++] - '0');
      if (width > kWidthCap) width = kWidthCap;
    }
    if (p == pattern.size() && p == begin + 1) {
      error_ = "ends in a lone \"%\"";
      return;
    }
    if (!In(kConversions, pattern, p)) {
      error_ = "has an unsupported conversion \"" + QuoteConversion(pattern, begin) + "\"";
      return;
    }
    if (conversion_) {
      error_ = "may hold only one integer conversion";
      return;
    }
    flags_ = flags;
    width_ = width;
    conversion_ = pattern[p];
    literal = &suffix_;
  }
  // Without a conversion all text is literal; keep it in one place.
  if (!conversion_) std::swap(prefix_, suffix_);
}

std::optional<std::string> NamePattern::Expand(int64_t i, size_t max_length) const {
  if (!ok()) return std::nullopt;
  const size_t literal = prefix_.size() + suffix_.size();
  if (literal > max_length) return std::nullopt;
  if (!conversion_) return suffix_;
  if (width_ > max_length - literal) return std::nullopt;

  // Only this rebuilt format reaches printf: validated flags, a bounded
  // width and one conversion of one 64-bit number.
  const std::string format =
      "%" + flags_ + (width_ ? std::to_string(width_) : std::string()) + "ll" + conversion_;
  const bool is_signed = conversion_ == 'd' || conversion_ == 'i';
  unsigned long long as_unsigned = static_cast<unsigned long long>(i);
  if (!is_signed && i < 0 && i >= INT32_MIN)
    as_unsigned = static_cast<uint32_t>(static_cast<int32_t>(i));
  // Longest 64-bit number in octal with prefix and sign, plus the width.
  std::vector<char> buffer(width_ + 32);
  const int written =
      is_signed
          ? std::snprintf(buffer.data(), buffer.size(), format.c_str(), static_cast<long long>(i))
          : std::snprintf(buffer.data(), buffer.size(), format.c_str(), as_unsigned);
  if (written < 0 || static_cast<size_t>(written) >= buffer.size()) return std::nullopt;
  if (static_cast<size_t>(written) > max_length - literal) return std::nullopt;
  return prefix_ + std::string(buffer.data(), static_cast<size_t>(written)) + suffix_;
}

std::optional<int64_t> NamePattern::NumberOf(const std::string& name) const {
  if (!ok() || !conversion_ || name.size() < prefix_.size() + suffix_.size() ||
      name.compare(0, prefix_.size(), prefix_) != 0 ||
      name.compare(name.size() - suffix_.size(), suffix_.size(), suffix_) != 0)
    return std::nullopt;
  const char* p = name.data() + prefix_.size();
  const char* end = name.data() + name.size() - suffix_.size();
  // Read loosely (blanks of a width, a sign, a base prefix); the expansion
  // below decides.
  while (p < end && *p == ' ') ++p;
  const bool is_signed = conversion_ == 'd' || conversion_ == 'i';
  bool negative = false;
  if (p < end && (*p == '+' || (is_signed && *p == '-'))) negative = *p++ == '-';
  const int base = conversion_ == 'x' || conversion_ == 'X' ? 16 : conversion_ == 'o' ? 8 : 10;
  if (base == 16 && end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
  uint64_t value = 0;
  if (std::from_chars(p, end, value, base).ec != std::errc() || value > INT64_MAX)
    return std::nullopt;
  const auto i = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
  // Only where the number gives back the same name: padding, case and
  // prefixes as the conversion writes them.
  const std::optional<std::string> again = Expand(i, name.size());
  if (!again || *again != name) return std::nullopt;
  return i;
}
