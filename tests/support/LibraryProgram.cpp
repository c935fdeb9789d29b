#include "tests/support/LibraryProgram.h"

#include <gtest/gtest.h>

#include "tests/support/ChildProcess.h"

std::string ConvertedRaw(const std::vector<std::string>& args) {
  // Debian's name for the 6.9 Q16 build the plug-in is linked with.
  std::vector<std::string> argv{"/usr/bin/convert-im6.q16"};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.push_back("-depth");
  argv.push_back("8");
  argv.push_back("bgra:-");
  const ChildResult r = RunChild(argv);
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}
