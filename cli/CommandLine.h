// What the user asked for, read from the arguments. Options may stand
// before or after the subcommand and the script.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/FrameRange.h"

struct CommandLine {
  enum class Verb { kInfo, kRender, kRaw };

  Verb verb = Verb::kInfo;
  bool help = false;
  bool json = false;
  bool quiet = false;
  bool no_warnings = false;     // the plug-in's warnings and the run's summary
  FrameRange frames;
  std::string output;           // render's name pattern
  std::string plugin;           // empty: the plug-in beside the command
  std::optional<std::string> inline_script;  // -e TEXT
  std::string script_file;      // used when there is no inline script
  int jobs = 0;                 // worker processes; 0: one per core

  // Raises UsageError for anything it cannot make sense of. At -h or
  // --help, returns with help set and the rest unread.
  static CommandLine Parse(const std::vector<std::string>& args);

  static const char* Usage();
};
