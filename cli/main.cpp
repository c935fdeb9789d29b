// trel: describes, renders or streams the clip of a script run through the
// plug-in.
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "cli/CommandLine.h"
#include "cli/FatalSignals.h"
#include "cli/Help.h"
#include "cli/StandardOutput.h"
#include "cli/UsageError.h"
#include "common/MagickApi.h"
#include "host/RunningCall.h"

using trel::cli::Command;
using trel::cli::CommandLine;
using trel::cli::FatalSignals;
using trel::cli::StandardOutput;
using trel::cli::UsageError;
using trel::host::RunningCall;
using trel::host::SourceLocation;

namespace {

// The script, for the line a fatal library error ends the run with.
char g_script[1024] = "trel";

// The image library ends the process after a fatal error, whatever the
// caller does; the plug-in has named the picture by then. This says which
// run ended and removes what the run made before the library exits.
void OnLibraryFatal(const ExceptionType, const char*, const char*) {
  char where[sizeof g_script + 32];
  if (const SourceLocation* at = RunningCall::Innermost())
    std::snprintf(where, sizeof where, "%s:%d:%d", at->file().c_str(), at->line, at->column);
  else
    std::snprintf(where, sizeof where, "%s", g_script);
  char line[sizeof where + 96];
  std::snprintf(line, sizeof line, "trel: %s: the image library failed fatally; the run ends\n",
                where);
  if (write(STDERR_FILENO, line, std::strlen(line)) < 0) {
    // Nothing more can be said.
  }
  FatalSignals::RunCleanups();
  _exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  StandardOutput::Divert();
  SetFatalErrorHandler(OnLibraryFatal);
  // Every frame request allocates and frees a few buffers of megabytes.
  // Keeping freed memory for the next request, rather than handing it back
  // to the kernel, saves faulting in fresh pages on every frame.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  std::string command;  // for usage errors found after the command line
  try {
    CommandLine line = CommandLine::Parse(std::vector<std::string>(argv + 1, argv + argc));
    if (line.verb_given) command = trel::cli::VerbName(line.verb);
    if (line.help || line.version) {
      // The version of the library this process runs on, which may be newer
      // than the one trel was built against.
      size_t number = 0;
      const std::string text =
          line.help ? trel::cli::HelpText(line.verb_given ? std::optional(line.verb) : std::nullopt)
                    : std::string("trel ") + TREL_VERSION + "\n" + GetMagickVersion(&number) + "\n";
      return write(StandardOutput::fd(), text.data(), text.size()) ==
                     static_cast<ssize_t>(text.size())
                 ? 0
                 : 1;
    }
    // Lines trel prints for the user to run start the way trel was started.
    const std::string script = line.inline_script ? "-e" : line.script_file;
    std::snprintf(g_script, sizeof g_script, "%s", script.c_str());
    const std::string program = argc > 0 ? argv[0] : "trel";
    if (program.find('/') != std::string::npos) line.program = program;
    return Command(line).Run();
  } catch (const UsageError& e) {
    // One line and where to look: the whole help would push it off the screen.
    if (!e.command().empty()) command = e.command();
    const std::string help = command.empty() ? "trel --help" : "trel " + command + " --help";
    std::fprintf(stderr, "trel: %s\nrun \"%s\" for the options\n", e.what(), help.c_str());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "trel: %s\n", e.what());
    return 1;
  }
}
