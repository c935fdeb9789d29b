/*
 * Builds the number list in the constructor: the pattern is checked, its literal text is split
 * into format prefix, folder and image selection, and the folder is read entry by entry. An entry
 * counts only if the whole name rebuilt around it gives a number in range and it is a regular
 * file. Failures are thrown, so no half-filled object survives.
 */
#include "sources/FileNumbers.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "common/MagickScope.h"

namespace {

struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};

// The length of a format prefix the library knows ("png:") at the start of
// the name, as it reads the name; 0 for none.
size_t FormatPrefix(const std::string& literal) {
  // A slash before the colon, as in "a/b:c", makes the colon part of a path, so no format is
  // looked up.
  const size_t colon = literal.find(':');
  if (colon == std::string::npos || colon == 0 || literal.find('/') < colon) return 0;
  const MagickScope scope;  // the library's format list
  ExceptionRecord exception(AcquireExceptionInfo());
  return GetMagickInfo(literal.substr(0, colon).c_str(), exception.get()) ? colon + 1 : 0;
}

std::runtime_error Unlistable(const std::string& folder) {
  return std::runtime_error("scan=true cannot list the folder \"" + folder + "\" (" +
                            std::strerror(errno) + ")");
}

}  // namespace

FileNumbers::FileNumbers(const std::string& pattern, const NamePattern& names, int64_t low,
                         int64_t high, size_t max_name) {
  if (!names.has_conversion())
    throw std::runtime_error("scan=true needs a pattern with a number such as %04d, and \"" +
                             pattern + "\" has none");
  if (names.suffix().find('/') != std::string::npos)
    throw std::runtime_error(
        "scan=true needs the number in the file's name, not in a folder's (\"" + pattern + "\")");
  // Each entry is matched as the whole name the pattern would give: with
  // the prefix and folder before it and an image selection after it.
  const std::string& literal = names.prefix();
  const size_t start = FormatPrefix(literal);
  const size_t slash = literal.rfind('/');
  const bool in_folder = slash != std::string::npos && slash >= start;
  const std::string before = literal.substr(0, in_folder ? slash + 1 : start);
  const std::string path = before.substr(start);
  // With "png:/a/f" as the literal, path is "/a/" and folder_ "/a"; a lone "/" is kept, and no
  // folder means the current one.
  folder_ = path.empty() ? "." : path.size() > 1 ? path.substr(0, path.size() - 1) : path;
  const std::string& suffix = names.suffix();
  const size_t open = suffix.rfind('[');
  const std::string selection = !suffix.empty() && suffix.back() == ']' && open != std::string::npos
                                    ? suffix.substr(open)
                                    : std::string();

  const std::unique_ptr<DIR, DirCloser> dir(opendir(folder_.c_str()));
  if (!dir) throw Unlistable(folder_);
  // readdir returns null both at the end and on failure; only errno, cleared beforehand, tells
  // them apart after the loop.
  errno = 0;
  while (const dirent* entry = readdir(dir.get())) {
    const std::optional<int64_t> number = names.NumberOf(before + entry->d_name + selection);
    if (!number || *number < low || *number > high || !names.Expand(*number, max_name)) continue;
    bool regular = entry->d_type == DT_REG;
    // A link counts by its target, and some file systems give no type, so stat decides. Its errno,
    // set by a dangling link for instance, must not pass for a readdir failure.
    if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      struct stat st;
      regular = stat((path + entry->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
      errno = 0;
    }
    if (regular) numbers_.push_back(static_cast<int32_t>(*number));
  }
  if (errno != 0) throw Unlistable(folder_);
  // readdir promises no order.
  std::sort(numbers_.begin(), numbers_.end());
}
