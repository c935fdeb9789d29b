#include "common/UnreadableName.h"

#include <strings.h>
#include <sys/stat.h>

#include <vector>

namespace {

// The paths the library may open for `name`: the name itself and the part
// after its first colon (a format prefix), each also without a trailing
// "[...]". More than the library opens, never less.
std::vector<std::string> Candidates(const std::string& name) {
  std::vector<std::string> paths{name};
  const size_t colon = name.find(':');
  if (colon != std::string::npos && colon > 0) paths.push_back(name.substr(colon + 1));
  for (size_t i = 0, n = paths.size(); i < n; ++i) {
    const std::string& p = paths[i];
    const size_t open = p.rfind('[');
    if (!p.empty() && p.back() == ']' && open != std::string::npos)
      paths.push_back(p.substr(0, open));
  }
  return paths;
}

std::string Kind(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "";
}

}  // namespace

std::optional<LibraryReason> UnreadableName(const std::string& name) {
  for (const std::string& path : Candidates(name)) {
    if (path == "-") return LibraryReason("standard input is not read", "");
    if (strncasecmp(path.c_str(), "fd:", 3) == 0)
      return LibraryReason("open file descriptors are not read", "");
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      return LibraryReason("not a regular file", Kind(st.st_mode));
  }
  return std::nullopt;
}
