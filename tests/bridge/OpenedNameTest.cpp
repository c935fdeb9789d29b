// The gate every picture name passes: what it refuses, with which reason,
// and what it hands the library for the names it lets through.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "common/MagickScope.h"
#include "common/OpenedName.h"
#include "tests/support/FileBytes.h"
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

struct Folder {
  TempDir dir;
  Folder() {
    EXPECT_EQ(mkfifo(dir.file("pipe.png").c_str(), 0600), 0);
    EXPECT_EQ(mkdir(dir.file("folder.png").c_str(), 0700), 0);
    EXPECT_EQ(symlink("/dev/zero", dir.file("zero.png").c_str()), 0);
    EXPECT_EQ(symlink(dir.file("pipe.png").c_str(), dir.file("link-to-pipe.png").c_str()), 0);
    MakeSocket(dir.file("sock.png"));
    WriteBytes(dir.file("plain.png"), "x");
    WriteBytes(dir.file("packed.png"), std::string("\x1f\x8b\x08\0", 4));
    WriteBytes(dir.file("packed.bmp"), "BZh91AY&SY");
  }
};

TEST(OpenedName, RefusesWhatIsNoRegularFileWithItsReason) {
  const MagickScope scope;
  const Folder f;
  const std::string d = f.dir.path() + "/";
  const struct {
    std::string name;
    std::string reason;
  } cases[] = {
      {"-", "standard input is not read"},
      {"png:-", "standard input is not read"},
      {"-[0]", "standard input is not read"},
      {"tile:png:-", "standard input is not read"},
      {"fd:0", "open file descriptors are not read"},
      {"FD:3", "open file descriptors are not read"},
      {"gif:fd:0", "open file descriptors are not read"},
      {"tile:fd:0", "open file descriptors are not read"},
      {d + "pipe.png", "not a regular file (a FIFO)"},
      {"png:" + d + "pipe.png", "not a regular file (a FIFO)"},
      {d + "pipe.png[0]", "not a regular file (a FIFO)"},
      {"gif:" + d + "pipe.png[1-3]", "not a regular file (a FIFO)"},
      // Prefixes in front of prefixes, and links.
      {"tile:png:" + d + "pipe.png", "not a regular file (a FIFO)"},
      {"tile:tile:" + d + "pipe.png", "not a regular file (a FIFO)"},
      {"tile:png:" + d + "link-to-pipe.png", "not a regular file (a FIFO)"},
      {"vid:" + d + "pipe.png", "not a regular file (a FIFO)"},
      {d + "link-to-pipe.png", "not a regular file (a FIFO)"},
      {d + "folder.png", "not a regular file (a directory)"},
      {".", "not a regular file (a directory)"},
      {d + "zero.png", "not a regular file (a device)"},
      {"/dev/null", "not a regular file (a device)"},
      {d + "sock.png", "not a regular file (a socket)"},
      // What the library would unpack into any amount of data.
      {d + "packed.png", "compressed files are not read (gzip)"},
      {"bmp:" + d + "packed.bmp", "compressed files are not read (bzip2)"},
      // Wildcards are names like any other, never expanded.
      {"vid:" + d + "*", "unable to open image (No such file or directory)"},
      {d + "p*.png", "unable to open image (No such file or directory)"},
      {d + "missing.png", "unable to open image (No such file or directory)"},
      {"|true", "unable to open image (No such file or directory)"},
  };
  for (const auto& c : cases) {
    const OpenedName opened(c.name);
    EXPECT_EQ(opened.refusal() ? opened.refusal()->Line() : "", c.reason) << c.name;
    if (opened.refusal()) {
      EXPECT_EQ(opened.fd(), -1) << c.name;
    }
  }
}

// A name that names a file is handed over as the descriptor's path, with
// its prefixes and selection; one that names no file goes as it stands.
TEST(OpenedName, HandsTheLibraryTheOpenedDescriptor) {
  const MagickScope scope;
  const Folder f;
  const std::string plain = f.dir.file("plain.png");
  const struct {
    std::string name;
    OpenedName::Use use;
    std::string prefix, selection, hint;
  } cases[] = {
      {plain, OpenedName::Use::kPicture, "", "", "PNG"},
      {plain + "[2]", OpenedName::Use::kPicture, "", "[2]", "PNG"},
      {"gif:" + plain, OpenedName::Use::kPicture, "gif:", "", ""},
      {"tile:png:" + plain + "[0]", OpenedName::Use::kPicture, "tile:png:", "[0]", ""},
      {plain, OpenedName::Use::kOptionPicture, "PNG:", "", ""},
      {plain, OpenedName::Use::kPlainFile, "", "", ""},
  };
  for (const auto& c : cases) {
    const OpenedName opened(c.name, c.use);
    ASSERT_FALSE(opened.refusal()) << c.name << ": " << opened.refusal()->Line();
    ASSERT_GE(opened.fd(), 0) << c.name;
    EXPECT_EQ(opened.path(), plain);
    EXPECT_EQ(opened.library_name(),
              c.prefix + "/proc/self/fd/" + std::to_string(opened.fd()) + c.selection)
        << c.name;
    EXPECT_EQ(opened.format_hint(), c.hint) << c.name;
    // Close-on-exec, and it is the file named.
    EXPECT_NE(fcntl(opened.fd(), F_GETFD) & FD_CLOEXEC, 0);
    struct stat a, b;
    ASSERT_EQ(fstat(opened.fd(), &a), 0);
    ASSERT_EQ(stat(plain.c_str(), &b), 0);
    EXPECT_EQ(a.st_ino, b.st_ino);
    // The status the gate checked is the descriptor's, for its readers.
    EXPECT_TRUE(S_ISREG(opened.status().st_mode)) << c.name;
    EXPECT_EQ(opened.status().st_ino, a.st_ino) << c.name;
    EXPECT_EQ(opened.status().st_dev, a.st_dev) << c.name;
    EXPECT_EQ(opened.status().st_size, a.st_size) << c.name;
  }
  for (const std::string name : {"magick:rose", "xc:red", "tile:pattern:checkerboard", "x:root"}) {
    const OpenedName opened(name);
    EXPECT_FALSE(opened.refusal()) << name;
    EXPECT_EQ(opened.fd(), -1) << name;
    EXPECT_EQ(opened.library_name(), name);
  }
}

// The scope gives the reason and the read ends at once: a FIFO with no
// writer would block an open for ever. The screen reader is refused by the
// policy, before anything is opened.
TEST(OpenedName, ScopeRefusesWithItsReason) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.file("pipe.png").c_str(), 0600), 0);
  MagickScope scope;
  EXPECT_FALSE(scope.Read(dir.file("pipe.png").c_str()));
  EXPECT_EQ(scope.failure().Line(), "not a regular file (a FIFO)");
  EXPECT_FALSE(scope.Read(("tile:png:" + dir.file("pipe.png")).c_str()));
  EXPECT_FALSE(scope.Read("x:root"));
  EXPECT_NE(scope.failure().Line().find("not allowed by the security policy"), std::string::npos)
      << scope.failure().Line();
  EXPECT_TRUE(scope.Read("magick:rose"));
}

}  // namespace
