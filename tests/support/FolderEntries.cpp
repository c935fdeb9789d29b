/*
 * Collects a folder's names into a sorted set, so comparisons do not depend on the order readdir
 * gives.
 */
#include "tests/support/FolderEntries.h"

#include <dirent.h>

std::set<std::string> Entries(const std::string& folder) {
  std::set<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
    closedir(d);
  }
  return names;
}
