// What the user asked for, read from the arguments. Options may stand
// before or after the subcommand and the script.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/FrameRange.h"
#include "cli/FrameRate.h"

namespace trel::cli {

struct CommandLine {
  enum class Verb { kInfo, kRender, kRaw, kPlay };

  Verb verb = Verb::kInfo;
  bool verb_given = false;  // for help: the command's own, or the overview
  bool help = false;
  bool version = false;
  bool json = false;
  bool quiet = false;
  bool no_warnings = false;  // the plug-in's warnings and the run's summary
  FrameRange frames;
  std::string output;            // render's name pattern
  bool overwrite = false;        // render may replace existing files
  bool skip_existing = false;    // render makes only the pictures not there yet
  std::optional<FrameRate> fps;  // the clip's rate for the output, if given
  int start_number = 0;          // frame n gets file number n + start_number
  enum class Alpha { kAuto, kDrop, kKeep };
  Alpha alpha = Alpha::kAuto;         // pictures: alpha only where a pixel needs it
  int quality = -1;                   // pictures: the library's quality; -1 its default
  int chroma = 0;                     // JPEG and WebP: 420, 422 or 444; 0 when not given
  std::optional<std::string> ffmpeg;  // video: encoder arguments for the defaults
  // --arg NAME=VALUE, in order: variables the script starts with.
  std::vector<std::pair<std::string, std::string>> script_args;
  std::string program = "trel";              // how this command was started, for printed lines
  std::string plugin;                        // empty: the plug-in beside the command
  std::optional<std::string> inline_script;  // -e TEXT
  std::string script_file;                   // used when there is no inline script
  int jobs = 0;                              // worker processes; 0: one per core

  // Raises UsageError for anything it cannot make sense of, naming the
  // command when one was given. At -h or --help (--version), returns with
  // help (version) set and the rest unread.
  static CommandLine Parse(const std::vector<std::string>& args);
};

}  // namespace trel::cli
