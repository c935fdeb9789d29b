// What --help prints: the command's overview, with the script functions and
// the script language, or one subcommand's own options.
#pragma once

#include <optional>
#include <string>

#include "cli/CommandLine.h"

namespace trel::cli {

// "info", "render", "raw" or "play".
const char* VerbName(CommandLine::Verb verb);

// The overview without a verb.
std::string HelpText(std::optional<CommandLine::Verb> verb);

}  // namespace trel::cli
