// trel: describes, renders or streams the clip of a script run through the
// plug-in.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "cli/CommandLine.h"
#include "cli/UsageError.h"

int main(int argc, char** argv) {
  try {
    const CommandLine line = CommandLine::Parse(std::vector<std::string>(argv + 1, argv + argc));
    if (line.help) {
      std::fputs(CommandLine::Usage(), stdout);
      return 0;
    }
    return Command(line).Run();
  } catch (const UsageError& e) {
    std::fprintf(stderr, "trel: %s\n%s", e.what(), CommandLine::Usage());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "trel: %s\n", e.what());
    return 1;
  }
}
