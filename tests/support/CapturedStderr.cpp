/*
 * Points descriptor 2 at a file and later back to a saved duplicate, so whatever goes through the
 * descriptor is caught, C++ stream or not.
 */
#include "tests/support/CapturedStderr.h"

#include <fcntl.h>
#include <unistd.h>

#include "tests/support/FileBytes.h"

CapturedStderr::CapturedStderr(const std::string& path) : path_(path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  saved_ = dup(STDERR_FILENO);
  dup2(fd, STDERR_FILENO);
  close(fd);
}

CapturedStderr::~CapturedStderr() { Restore(); }

std::string CapturedStderr::Text() {
  Restore();
  return FileContents(path_);
}

void CapturedStderr::Restore() {
  // A negative saved_ means the capture has ended, so the destructor does nothing after Text().
  if (saved_ < 0) return;
  dup2(saved_, STDERR_FILENO);
  close(saved_);
  saved_ = -1;
}
