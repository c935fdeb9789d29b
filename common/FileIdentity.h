// What tells a file from the same file changed or replaced: its device,
// inode, size and modification time. What is kept of a file's structure is
// kept while its identity stays the same.
#pragma once

#include <sys/stat.h>

#include <ctime>

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};

  static FileIdentity Of(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim};
  }
  bool operator==(const FileIdentity& o) const {
    return device == o.device && inode == o.inode && size == o.size &&
           modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
  }
  bool operator!=(const FileIdentity& o) const { return !(*this == o); }
};
