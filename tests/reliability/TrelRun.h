// Runs the trel command (or a shell line) as a child with a time limit, so
// that a hang fails the test instead of stalling the suite.
#pragma once

#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

extern const std::string kTrel;

// How trel runs here: in folder cwd, in its own process group (so that a
// time-out ends its workers too), with $TREL naming the command.
ChildOptions TrelOptions(const std::string& cwd);

// The children of a process (the workers of a trel run).
std::vector<int> ChildrenOf(int pid);

// trel with these arguments, in folder cwd, stdin from /dev/null.
ChildResult RunTrel(const std::vector<std::string>& args, const std::string& cwd,
                    int timeout_seconds = 120);
// A line for /bin/sh, in folder cwd; "$TREL" names the command.
ChildResult RunShell(const std::string& line, const std::string& cwd, int timeout_seconds = 120);

// Processes whose command line mentions `needle` (workers left behind).
std::vector<int> ProcessesMentioning(const std::string& needle);
