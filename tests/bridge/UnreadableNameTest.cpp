// Names refused before the library sees them, and names that pass, each
// judged without opening anything.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "common/MagickScope.h"
#include "common/UnreadableName.h"
#include "tests/support/TempDir.h"

namespace {

// A listening-free socket bound at `path`; stays until the folder goes.
void MakeSocket(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof addr.sun_path);
  std::strcpy(addr.sun_path, path.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  close(fd);
}

TEST(UnreadableName, RefusesWhatIsNoRegularFile) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.file("pipe.png").c_str(), 0600), 0);
  ASSERT_EQ(mkdir(dir.file("folder.png").c_str(), 0700), 0);
  ASSERT_EQ(symlink("/dev/zero", dir.file("zero.png").c_str()), 0);
  MakeSocket(dir.file("sock.png"));
  std::ofstream(dir.file("plain.png")) << "x";

  const struct {
    std::string name;
    std::string reason;
  } cases[] = {
      {"-", "standard input is not read"},
      {"png:-", "standard input is not read"},
      {"-[0]", "standard input is not read"},
      {"fd:0", "open file descriptors are not read"},
      {"FD:3", "open file descriptors are not read"},
      {"gif:fd:0", "open file descriptors are not read"},
      {dir.file("pipe.png"), "not a regular file (a FIFO)"},
      {"png:" + dir.file("pipe.png"), "not a regular file (a FIFO)"},
      {dir.file("pipe.png") + "[0]", "not a regular file (a FIFO)"},
      {"gif:" + dir.file("pipe.png") + "[1-3]", "not a regular file (a FIFO)"},
      {dir.file("folder.png"), "not a regular file (a directory)"},
      {".", "not a regular file (a directory)"},
      {dir.file("zero.png"), "not a regular file (a device)"},
      {"/dev/null", "not a regular file (a device)"},
      {dir.file("sock.png"), "not a regular file (a socket)"},
      // Names that go on to the library.
      {dir.file("plain.png"), ""},
      {"png:" + dir.file("plain.png") + "[0]", ""},
      {dir.file("missing.png"), ""},
      {"magick:rose", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    const std::optional<LibraryReason> r = UnreadableName(c.name);
    EXPECT_EQ(r ? r->Line() : "", c.reason) << c.name;
  }
}

// The scope gives the reason and the read ends at once: a FIFO with no
// writer would block an open for ever.
TEST(UnreadableName, ScopeRefusesWithItsReason) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.file("pipe.png").c_str(), 0600), 0);
  MagickScope scope;
  EXPECT_FALSE(scope.Read(dir.file("pipe.png").c_str()));
  EXPECT_EQ(scope.failure().Line(), "not a regular file (a FIFO)");
  EXPECT_TRUE(scope.Read("magick:rose"));
}

}  // namespace
