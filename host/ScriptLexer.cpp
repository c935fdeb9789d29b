#include "host/ScriptLexer.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace trel::host {

namespace {

bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

ScriptLexer::ScriptLexer(const std::string& text, const std::string& filename)
    : text_(text), filename_(std::make_shared<const std::string>(filename)) {
  // Windows editors save UTF-8 with a byte-order mark; it is no part of the
  // first statement, and columns count from after it.
  if (text_.compare(0, 3, "\xEF\xBB\xBF") == 0) pos_ = 3;
  if (text_.size() > kMaxBytes) throw ScriptError("the script is larger than 1 MiB", Here());
  const size_t nul = text_.find('\0');
  if (nul == std::string::npos) return;
  const size_t line_start = text_.rfind('\n', nul);
  const SourceLocation where{
      filename_, 1 + static_cast<int>(std::count(text_.begin(), text_.begin() + nul, '\n')),
      static_cast<int>(line_start == std::string::npos ? nul + 1 : nul - line_start)};
  throw ScriptError("NUL byte in the script", where);
}

bool ScriptLexer::IsName(const std::string& text) {
  if (text.empty() || !IsNameStart(text[0])) return false;
  for (char c : text)
    if (!IsNameChar(c)) return false;
  return true;
}

SourceLocation ScriptLexer::Here() const { return {filename_, line_, column_}; }

void ScriptLexer::Advance() {
  if (text_[pos_] == '\n') {
    ++line_;
    column_ = 1;
  } else {
    ++column_;
  }
  ++pos_;
}

ScriptToken ScriptLexer::Next() {
  using Kind = ScriptToken::Kind;
  for (;;) {
    if (pos_ == text_.size()) return {Kind::kEndOfScript, "", 0, 0, Here()};
    const char c = text_[pos_];
    if (c == '#') {
      while (pos_ < text_.size() && text_[pos_] != '\n') Advance();
    } else if (c == ' ' || c == '\t' || c == '\r') {
      Advance();
    } else {
      break;
    }
  }
  const SourceLocation where = Here();
  const char c = text_[pos_];
  auto single = [&](Kind kind) {
    Advance();
    return ScriptToken{kind, std::string(1, c), 0, 0, where};
  };
  switch (c) {
    case '\n': return single(Kind::kEndOfLine);
    case '(': return single(Kind::kLeftParen);
    case ')': return single(Kind::kRightParen);
    case ',': return single(Kind::kComma);
    case '=': return single(Kind::kEquals);
    case '.': return single(Kind::kDot);
    case '"': return String(where);
    default: break;
  }
  if (IsDigit(c) || (c == '-' && pos_ + 1 < text_.size() && IsDigit(text_[pos_ + 1])))
    return Number(where);
  if (IsNameStart(c)) {
    const size_t start = pos_;
    while (pos_ < text_.size() && IsNameChar(text_[pos_])) Advance();
    std::string name = text_.substr(start, pos_ - start);
    if (name == "true" || name == "false") {
      const int value = name == "true";
      return {Kind::kBoolean, std::move(name), value, 0, where};
    }
    return {Kind::kName, std::move(name), 0, 0, where};
  }
  // A byte of its own, so that a piece of a UTF-8 character never shows
  // as a broken one.
  char shown[8];
  if (std::isprint(static_cast<unsigned char>(c)))
    std::snprintf(shown, sizeof shown, "%c", c);
  else
    std::snprintf(shown, sizeof shown, "\\x%02X", static_cast<unsigned char>(c));
  throw ScriptError("unexpected character \"" + std::string(shown) + "\"", where);
}

ScriptToken ScriptLexer::Number(SourceLocation where) {
  const size_t start = pos_;
  if (text_[pos_] == '-') Advance();
  while (pos_ < text_.size() && IsDigit(text_[pos_])) Advance();
  // A decimal: digits, a point, digits (a point followed by a name is a
  // call on an integer, which the parser refuses in its own words).
  if (pos_ + 1 < text_.size() && text_[pos_] == '.' && IsDigit(text_[pos_ + 1])) {
    Advance();
    while (pos_ < text_.size() && IsDigit(text_[pos_])) Advance();
    const std::string written = text_.substr(start, pos_ - start);
    if (pos_ < text_.size() && IsNameChar(text_[pos_]))
      throw ScriptError("malformed number \"" + written + text_[pos_] + "...\"", where);
    // Read without the locale, whose decimal point may not be '.'.
    double value = 0;
    // Out of a double's range it is left at 0: too large unless its whole
    // part is all zeros, and then too small to be anything but 0.
    const bool outside =
        std::from_chars(written.data(), written.data() + written.size(), value).ec ==
            std::errc::result_out_of_range &&
        written.find_first_not_of("-0") < written.find('.');
    if (outside || std::fabs(value) > FLT_MAX)
      throw ScriptError("number " + written + " is too large", where);
    return {ScriptToken::Kind::kDecimal, written, 0, static_cast<float>(value), where};
  }
  const std::string digits = text_.substr(start, pos_ - start);
  if (pos_ < text_.size() && IsNameChar(text_[pos_]))
    throw ScriptError("malformed number \"" + digits + text_[pos_] + "...\"", where);
  // Accumulate in 64 bits and stop as soon as the value leaves 32.
  const bool negative = digits[0] == '-';
  int64_t value = 0;
  for (size_t i = negative ? 1 : 0; i < digits.size(); ++i) {
    value = value * 10 + (digits[i] - '0');
    if (value > int64_t{INT32_MAX} + 1)
      throw ScriptError("integer " + digits + " is out of the 32-bit range", where);
  }
  if (negative) value = -value;
  if (value > INT32_MAX || value < INT32_MIN)
    throw ScriptError("integer " + digits + " is out of the 32-bit range", where);
  return {ScriptToken::Kind::kInteger, digits, static_cast<int>(value), 0, where};
}

ScriptToken ScriptLexer::String(SourceLocation where) {
  Advance();
  const size_t start = pos_;
  // No escapes: a backslash is a character like any other, so that
  // Windows paths stand as written.
  while (pos_ < text_.size() && text_[pos_] != '"' && text_[pos_] != '\n') Advance();
  if (pos_ == text_.size() || text_[pos_] != '"') throw ScriptError("unterminated string", where);
  std::string contents = text_.substr(start, pos_ - start);
  Advance();
  return {ScriptToken::Kind::kString, std::move(contents), 0, 0, where};
}

}  // namespace trel::host
