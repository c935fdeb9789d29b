#include "common/OpenedName.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "common/MagickApi.h"
#include "common/MagickOwners.h"

namespace {

// Formats whose name part is no file: built-in pictures, colours, text and
// patterns. Anything else in front of a colon that the library knows as a
// format is taken to read the rest as a name.
constexpr const char* kNoFile[] = {
    "CANVAS", "CAPTION",         "FRACTAL", "GRADIENT", "GRANITE",  "HALD", "INLINE", "LABEL",
    "LOGO",   "MAGICK",          "MPR",     "MPRI",     "NETSCAPE", "NULL", "PANGO",  "PATTERN",
    "PLASMA", "RADIAL-GRADIENT", "ROSE",    "WIZARD",   "XC"};

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Letters, digits and hyphens only: other text before a colon is part of a
// path, and the library would look for a coder module by that name.
bool FormatWord(const std::string& s) {
  if (s.empty() || s.size() > 32) return false;
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
  return true;
}

bool KnownFormat(const std::string& word) {
  if (!FormatWord(word)) return false;
  const ExceptionRecord sans(AcquireExceptionInfo());
  return GetMagickInfo(Upper(word).c_str(), sans.get()) != nullptr;
}

bool NoFile(const std::string& format) {
  const std::string upper = Upper(format);
  for (const char* f : kNoFile)
    if (upper == f) return true;
  return false;
}

// The extension the library takes a format hint from, after a compression
// extension ("a.png.gz" hints PNG), upper case; empty when none.
std::string Extension(const std::string& path) {
  std::string base = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  for (int i = 0; i < 2; ++i) {
    const size_t dot = base.rfind('.');
    if (dot == std::string::npos || dot == 0) return "";
    const std::string ext = base.substr(dot + 1);
    if (i == 0 && (strcasecmp(ext.c_str(), "gz") == 0 || strcasecmp(ext.c_str(), "bz2") == 0 ||
                   strcasecmp(ext.c_str(), "z") == 0 || strcasecmp(ext.c_str(), "svgz") == 0 ||
                   strcasecmp(ext.c_str(), "wmz") == 0)) {
      base.erase(dot);
      continue;
    }
    return FormatWord(ext) ? Upper(ext) : "";
  }
  return "";
}

std::string Kind(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "something else";
}

// The packing the library would undo before reading: it unpacks gzip and
// bzip2 under any name, which turns a small file into any amount of data.
const char* Packing(int fd) {
  unsigned char head[3] = {0, 0, 0};
  const ssize_t got = pread(fd, head, sizeof head, 0);
  if (got >= 2 && head[0] == 0x1f && head[1] == 0x8b) return "gzip";
  if (got >= 3 && head[0] == 'B' && head[1] == 'Z' && head[2] == 'h') return "bzip2";
  return nullptr;
}

bool Exists(const std::string& path, struct stat* st) {
  return !path.empty() && stat(path.c_str(), st) == 0;
}

}  // namespace

OpenedName::OpenedName(const std::string& name, Use use) {
  if (use == Use::kPlainFile) {
    struct stat st;
    Open(name, "", "", use, Exists(name, &st) ? &st : nullptr);
  } else {
    Resolve(name, "", use);
  }
}

void OpenedName::Resolve(const std::string& name, const std::string& prefixes, Use use) {
  if (name == "-") {
    refusal_ = LibraryReason("standard input is not read", "");
    return;
  }
  struct stat st;
  if (Exists(name, &st)) return Open(name, "", prefixes, use, &st);
  // A trailing selection ("[2]", "[1-3]"): the library reads the file
  // without it.
  const size_t open = name.rfind('[');
  if (open != std::string::npos && open > 0 && name.back() == ']') {
    const std::string base = name.substr(0, open);
    if (base == "-") {
      refusal_ = LibraryReason("standard input is not read", "");
      return;
    }
    if (Exists(base, &st)) return Open(base, name.substr(open), prefixes, use, &st);
  }
  const size_t colon = name.find(':');
  if (colon != std::string::npos && colon > 0) {
    const std::string format = name.substr(0, colon);
    if (strcasecmp(format.c_str(), "fd") == 0) {
      refusal_ = LibraryReason("open file descriptors are not read", "");
      return;
    }
    if (KnownFormat(format)) {
      // A format the policy refuses is refused before anything is opened.
      if (NoFile(format) ||
          !IsRightsAuthorized(CoderPolicyDomain, ReadPolicyRights, Upper(format).c_str())) {
        library_name_ = prefixes + name;
        return;
      }
      return Resolve(name.substr(colon + 1), prefixes + name.substr(0, colon + 1), use);
    }
  }
  // A path that is not there (or a wildcard: names are never expanded):
  // the open gives the system's reason.
  Open(name, "", prefixes, use, nullptr);
}

void OpenedName::Open(const std::string& path, const std::string& selection,
                      const std::string& prefixes, Use use, const struct stat* found) {
  // A path that is no regular file is refused without opening it: opening
  // some devices does something. The caller has just looked (one look a
  // name, on every frame); what appears there since is checked below, on
  // the descriptor, as anything swapped in would be.
  if (found && !S_ISREG(found->st_mode)) {
    refusal_ = LibraryReason("not a regular file", Kind(found->st_mode));
    return;
  }
  // Non-blocking, so that a FIFO swapped in since does not stop the open;
  // the descriptor itself is checked, so nothing swapped in later counts.
  file_.reset(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file_.get() < 0) {
    refusal_ = LibraryReason("unable to open image", std::strerror(errno));
    return;
  }
  if (fstat(file_.get(), &status_) != 0) status_.st_mode = 0;
  if (!S_ISREG(status_.st_mode)) {
    refusal_ = LibraryReason("not a regular file", Kind(status_.st_mode));
    file_.reset(-1);
    return;
  }
  if (use != Use::kPlainFile) {
    if (const char* packing = Packing(file_.get())) {
      // One text, so that a frame's warning shows it whole.
      refusal_ = LibraryReason(std::string("compressed files are not read (") + packing + ")", "");
      file_.reset(-1);
      return;
    }
  }
  path_ = path;
  std::string front = prefixes;
  const std::string extension = Extension(path);
  if (prefixes.empty() && use == Use::kPicture)
    format_hint_ = extension;
  else if (prefixes.empty() && use == Use::kOptionPicture && KnownFormat(extension))
    front = extension + ":";
  library_name_ = front + "/proc/self/fd/" + std::to_string(file_.get()) + selection;
}
