#include "cli/OutputNames.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <stdexcept>

#include "cli/UsageError.h"

namespace trel::cli {

namespace {

// Room is left under the path limit for the folder prefix and the
// temporary name the picture is first written under.
constexpr size_t kMaxName = PATH_MAX - 64;

// Past this many frames, the folder is read instead of each name tried.
constexpr int kNamesTried = 4096;

bool Taken(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

}  // namespace

OutputNames::OutputNames(const std::string& pattern, int start)
    : text_(pattern), pattern_(pattern), start_(start) {
  if (!pattern_.ok()) throw UsageError("-o pattern \"" + text_ + "\" " + pattern_.error());
  // Names with blanks break the shell loops and globs people run on them.
  if (pattern_.pads_with_spaces())
    throw UsageError("-o pattern \"" + text_ + "\" pads the frame number with spaces (\"" +
                     pattern_.Expand(start, kMaxName).value_or("") +
                     "\"); use %04d to pad it with zeros");
}

void OutputNames::CheckCount(int frames) const {
  if (frames > 1 && !pattern_.has_conversion())
    throw UsageError("-o \"" + text_ + "\" has no frame number conversion (such as %04d), so it " +
                     "can name one frame only, not " + std::to_string(frames));
}

std::string OutputNames::Name(int n) const {
  const std::optional<std::string> name =
      pattern_.Expand(static_cast<int64_t>(n) + start_, kMaxName);
  if (!name)
    throw std::runtime_error("-o \"" + text_ + "\": the name of frame " + std::to_string(n) +
                             " is too long");
  return *name;
}

std::vector<int> OutputNames::Existing(int first, int last) const {
  std::vector<int> found;
  const size_t slash = pattern_.prefix().rfind('/');
  const bool in_file_name =
      pattern_.has_conversion() && pattern_.suffix().find('/') == std::string::npos;
  if (static_cast<int64_t>(last) - first < kNamesTried || !in_file_name) {
    for (int n = first; n <= last; ++n)
      if (Taken(Name(n))) found.push_back(n);
    return found;
  }
  const std::string folder =
      slash == std::string::npos ? "" : pattern_.prefix().substr(0, slash + 1);
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return found;
  while (const dirent* e = readdir(dir)) {
    const std::optional<int64_t> number = pattern_.NumberOf(folder + e->d_name);
    if (!number) continue;
    const int64_t n = *number - start_;
    if (n >= first && n <= last) found.push_back(static_cast<int>(n));
  }
  closedir(dir);
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace trel::cli
