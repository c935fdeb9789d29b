// Runs a program as a child process and collects what it printed.
#pragma once

#include <string>
#include <vector>

struct ChildResult {
  // The exit status, or 128 + the signal that ended the child.
  int status = -1;
  std::string out;
  std::string err;
};

// argv[0] is the program's path. Standard input is /dev/null; cwd, when
// given, is the child's working folder.
ChildResult RunChild(const std::vector<std::string>& argv, const std::string& cwd = "");
