#include "cli/TempFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <vector>

#include "cli/FatalSignals.h"

namespace trel::cli {

namespace {

// The file being written, for the signal handler: an interrupted render
// should not leave its temporary file behind. One file is open at a time.
char g_pending[PATH_MAX];
volatile std::sig_atomic_t g_has_pending = 0;

void RemovePending() {
  if (g_has_pending) unlink(g_pending);
}

// Drawn once per run, before main, and shared by the workers forked from
// it, so that a run tidying up after a killed worker matches only its own
// files, never those of another run whose writer had the same pid (another
// machine writing into the same shared folder, say).
std::string DrawToken() {
  uint64_t bits = 0;
  if (getrandom(&bits, sizeof bits, 0) != sizeof bits)
    bits = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
           (static_cast<uint64_t>(getpid()) << 32);
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
  return text;
}
const std::string g_run_token = DrawToken();

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// mkstemp makes files only the owner may read; a finished picture should
// get the permissions any other new file would.
mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// The run's token and the writer's pid are part of the name, so that the
// command can tidy up after a worker that was killed in the middle of a file.
std::string TempPrefix(const std::string& final_path, pid_t writer) {
  return FolderOf(final_path) + "/.trel-" + g_run_token + "-" + std::to_string(writer) + "-";
}

}  // namespace

TempFile::TempFile(const std::string& final_path) : final_(final_path) {
  std::string name = TempPrefix(final_path, getpid()) + "XXXXXX";
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  const bool tracked = buffer.size() <= sizeof g_pending;
  if (tracked) FatalSignals::OnSignal(RemovePending);
  // A signal between making the file and noting it would leave the file
  // behind: the fatal signals wait until it is noted.
  sigset_t fatal, old;
  sigemptyset(&fatal);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&fatal, s);
  sigprocmask(SIG_BLOCK, &fatal, &old);
  fd_ = mkstemp(buffer.data());
  const int error = errno;
  if (fd_ >= 0 && tracked) {
    std::memcpy(g_pending, buffer.data(), buffer.size());
    g_has_pending = 1;
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
  if (fd_ < 0) {
    CheckFolder(final_);
    throw std::runtime_error("cannot write \"" + final_ + "\": " + std::strerror(error));
  }
  path_ = buffer.data();
  // Permissions are a courtesy: a file system that refuses them (vfat)
  // still takes the picture.
  (void)fchmod(fd_, NewFileMode());
}

TempFile::~TempFile() {
  if (fd_ >= 0) close(fd_);
  if (!committed_) unlink(path_.c_str());
  g_has_pending = 0;
}

void TempFile::Write(const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd_, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(errno);
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
}

void TempFile::Commit() {
  const int fd = fd_;
  fd_ = -1;
  // Some file systems report a full disk only when the file is closed.
  if (close(fd) != 0) Fail(errno);
  if (rename(path_.c_str(), final_.c_str()) != 0) Fail(errno);
  committed_ = true;
  g_has_pending = 0;
}

void TempFile::Fail(int error) const {
  throw std::runtime_error("cannot write \"" + final_ + "\": " + std::strerror(error));
}

void TempFile::CheckFolder(const std::string& final_path) {
  const std::string folder = FolderOf(final_path);
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0 && errno == ENOENT)
    throw std::runtime_error("the folder \"" + folder + "\" does not exist");
}

void TempFile::RemoveLeftovers(const std::string& final_path, pid_t writer) {
  const std::string prefix = TempPrefix(final_path, writer);
  const std::string folder = FolderOf(final_path);
  const std::string stem = prefix.substr(folder.size() + 1);
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name.size() == stem.size() + 6 && name.compare(0, stem.size(), stem) == 0)
      unlink((folder + "/" + name).c_str());
  }
  closedir(dir);
}

}  // namespace trel::cli
