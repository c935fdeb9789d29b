#include "label/LabelGlyphs.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace {

// A code the font draws as the bar: one Windows-1252 leaves unassigned.
constexpr char kBar = static_cast<char>(129);

// The code points Windows-1252 puts at 128 to 159.
constexpr uint16_t kHighCodes[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char Windows1252(uint32_t cp) {
  // 128 to 159 are control codes in Unicode, not the characters there.
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  for (int i = 0; i < 32; ++i)
    if (kHighCodes[i] != 0 && kHighCodes[i] == cp) return static_cast<char>(128 + i);
  return kBar;
}

// The code points of well-formed UTF-8 (no overlong forms, no surrogates,
// nothing past U+10FFFF), or nothing.
std::optional<std::vector<uint32_t>> DecodeUtf8(const std::string& text) {
  std::vector<uint32_t> out;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const unsigned char b = s[i];
    int extra;
    uint32_t cp;
    uint32_t least;
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      extra = 1, cp = b & 0x1Fu, least = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2, cp = b & 0x0Fu, least = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      extra = 3, cp = b & 0x07u, least = 0x10000;
    } else {
      return std::nullopt;
    }
    if (n - i <= static_cast<size_t>(extra)) return std::nullopt;
    for (int k = 1; k <= extra; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return std::nullopt;
      cp = cp << 6 | (s[i + k] & 0x3Fu);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    out.push_back(cp);
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

}  // namespace

std::string LabelGlyphs(const std::string& text) {
  const std::optional<std::vector<uint32_t>> points = DecodeUtf8(text);
  if (!points) return text;
  std::string glyphs;
  glyphs.reserve(points->size());
  for (uint32_t cp : *points) glyphs += Windows1252(cp);
  return glyphs;
}
