#include "common/LibraryReason.h"

namespace {

// Control characters become spaces, so that a reason is one line.
std::string OneLine(std::string s) {
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  const size_t end = s.find_last_not_of(' ');
  s.erase(end == std::string::npos ? 0 : end + 1);
  const size_t begin = s.find_first_not_of(' ');
  return begin == std::string::npos ? std::string() : s.substr(begin);
}

// Splits the library's "what `context': detail @ error/file.c/Function/line".
LibraryReason Split(std::string text) {
  const size_t at = text.rfind(" @ ");
  if (at != std::string::npos && text.find(' ', at + 3) == std::string::npos) text.erase(at);
  const size_t open = text.find(" `");
  if (open == std::string::npos) return LibraryReason(OneLine(text), "");
  // The context is a name and may hold anything; the detail after it is the
  // system's message and holds no quote.
  const size_t close = text.rfind('\'');
  std::string detail;
  if (close != std::string::npos && close > open && text.compare(close + 1, 2, ": ") == 0)
    detail = text.substr(close + 3);
  return LibraryReason(OneLine(text.substr(0, open)), OneLine(detail));
}

}  // namespace

LibraryReason LibraryReason::Of(const ExceptionInfo* exception) {
  if (!exception || exception->severity == UndefinedException || !exception->reason)
    return LibraryReason("no reason given", "");
  LibraryReason r = Split(exception->reason);
  if (r.detail_.empty() && exception->description) {
    const LibraryReason d = Split(exception->description);
    r.detail_ = d.detail_.empty() ? d.what_ : d.detail_;
  }
  if (r.what_.empty()) r.what_ = "no reason given";
  return r;
}

std::string LibraryReason::Line() const {
  return detail_.empty() ? what_ : what_ + " (" + detail_ + ")";
}
