#include "cli/LibraryTempFolder.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "cli/FatalSignals.h"

namespace trel::cli {

namespace {

// The folder, for the signal handler.
char g_folder[PATH_MAX];
volatile std::sig_atomic_t g_has_folder = 0;

struct LinuxDirent64 {
  ino64_t d_ino;
  off64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

// Removes what the folder holds, folders in it to `depth` levels, with
// async-signal-safe calls only. Entries are read again until a pass
// removes nothing, since removing while reading may skip some.
void RemoveEntries(int dir, int depth) {
  alignas(8) char buffer[4096];
  for (int pass = 0; pass < 8; ++pass) {
    bool removed = false;
    lseek(dir, 0, SEEK_SET);
    for (;;) {
      const long n = syscall(SYS_getdents64, dir, buffer, sizeof buffer);
      if (n <= 0) break;
      for (long at = 0; at < n;) {
        const auto* e = reinterpret_cast<const LinuxDirent64*>(buffer + at);
        at += e->d_reclen;
        const char* name = e->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        if (unlinkat(dir, name, 0) == 0) {
          removed = true;
        } else if (errno == EISDIR && depth > 0) {
          const int sub = openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
          if (sub >= 0) {
            RemoveEntries(sub, depth - 1);
            close(sub);
          }
          if (unlinkat(dir, name, AT_REMOVEDIR) == 0) removed = true;
        }
      }
    }
    if (!removed) return;
  }
}

void RemoveFolder(const char* path) {
  const int dir = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir >= 0) {
    RemoveEntries(dir, 2);
    close(dir);
  }
  rmdir(path);
}

void RemoveOnSignal() {
  if (g_has_folder) RemoveFolder(g_folder);
}

}  // namespace

LibraryTempFolder::LibraryTempFolder() {
  if (const char* v = std::getenv("MAGICK_TEMPORARY_PATH")) {
    had_previous_ = true;
    previous_ = v;
  }
  std::vector<std::string> bases;
  for (const char* name : {"MAGICK_TEMPORARY_PATH", "TMPDIR"}) {
    const char* v = std::getenv(name);
    if (v && *v) {
      bases.push_back(v);
      break;
    }
  }
  // A folder named there that cannot take ours (gone, read-only) should not
  // stop a run that may never need a temporary file.
  bases.push_back("/tmp");
  int error = 0;
  for (const std::string& base : bases) {
    std::string name = base + "/trel-XXXXXX";
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data())) {
      path_ = buffer.data();
      break;
    }
    if (error == 0) error = errno;
  }
  if (path_.empty())
    throw std::runtime_error("cannot make a temporary folder in \"" + bases.front() +
                             "\": " + std::strerror(error));
  if (path_.size() < sizeof g_folder) {
    std::memcpy(g_folder, path_.c_str(), path_.size() + 1);
    g_has_folder = 1;
    FatalSignals::OnSignal(RemoveOnSignal);
  }
  setenv("MAGICK_TEMPORARY_PATH", path_.c_str(), 1);
}

LibraryTempFolder::~LibraryTempFolder() {
  g_has_folder = 0;
  RemoveFolder(path_.c_str());
  if (had_previous_)
    setenv("MAGICK_TEMPORARY_PATH", previous_.c_str(), 1);
  else
    unsetenv("MAGICK_TEMPORARY_PATH");
}

}  // namespace trel::cli
