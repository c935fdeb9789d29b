/*
 * Parses the text with one cursor that moves forward past each accepted piece. Object asks for
 * keys, values and punctuation in turn, white space is skipped before each of them, and the first
 * mismatch travels up as nullopt, with no attempt to recover.
 */
#include "tests/cli/FlatJson.h"

#include <cctype>

namespace {

class Reader {
 public:
  explicit Reader(const std::string& s) : s_(s) {}

  std::optional<std::map<std::string, std::string>> Object() {
    std::map<std::string, std::string> result;
    if (!Take('{')) return std::nullopt;
    if (!Take('}')) {
      do {
        std::optional<std::string> key = String();
        if (!key || !Take(':')) return std::nullopt;
        std::optional<std::string> value = Value();
        // The key loses its quotes here, the value keeps its own. emplace reports a repeated key,
        // which refuses the whole text.
        if (!value || !result.emplace(key->substr(1, key->size() - 2), *value).second)
          return std::nullopt;
      } while (Take(','));
      if (!Take('}')) return std::nullopt;
    }
    Space();
    if (p_ != s_.size()) return std::nullopt;
    return result;
  }

 private:
  void Space() {
    while (p_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[p_]))) ++p_;
  }
  bool Take(char c) {
    Space();
    if (p_ < s_.size() && s_[p_] == c) {
      ++p_;
      return true;
    }
    return false;
  }
  std::optional<std::string> String() {
    Space();
    if (p_ >= s_.size() || s_[p_] != '"') return std::nullopt;
    const size_t end = s_.find('"', p_ + 1);
    if (end == std::string::npos) return std::nullopt;
    std::string s = s_.substr(p_, end + 1 - p_);
    // Escapes are not decoded but refused, so the first quote found is the closing one.
    if (s.find('\\') != std::string::npos) return std::nullopt;
    p_ = end + 1;
    return s;
  }
  std::optional<std::string> Value() {
    Space();
    if (p_ < s_.size() && s_[p_] == '"') return String();
    for (const char* word : {"true", "false"})
      if (s_.compare(p_, std::char_traits<char>::length(word), word) == 0) {
        p_ += std::char_traits<char>::length(word);
        return std::string(word);
      }
    const size_t begin = p_;
    if (p_ < s_.size() && s_[p_] == '-') ++p_;
    while (p_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[p_]))) ++p_;
    // Refuses an empty token and a lone minus sign.
    if (p_ == begin || s_[p_ - 1] == '-') return std::nullopt;
    return s_.substr(begin, p_ - begin);
  }

  // A reference, so the text must outlive the Reader.
  const std::string& s_;
  size_t p_ = 0;
};

}  // namespace

std::optional<std::map<std::string, std::string>> ParseFlatJson(const std::string& text) {
  return Reader(text).Object();
}
