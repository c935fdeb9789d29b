// The gate in front of every read: a random name (prefixes, selections,
// links; "./" stands for a folder holding a FIFO p, a folder d, a link l to
// the FIFO and a file f of the input's bytes, the head of a packed file
// say). Every call returns
// (a FIFO opened blocking would hang it), and what the gate hands on is
// either no file or a checked regular file that is not packed.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "common/MagickScope.h"
#include "common/OpenedName.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

// The folder, made once; the fuzzer's own paths are relative to the
// working folder, so that stays.
char g_folder[] = "/tmp/fuzz-opened-name-XXXXXX";

void RemoveFolder() {
  const std::string d = g_folder;
  for (const char* entry : {"/p", "/l", "/f"}) unlink((d + entry).c_str());
  rmdir((d + "/d").c_str());
  rmdir(g_folder);
}

std::string MadeFolder() {
  if (!mkdtemp(g_folder)) std::abort();
  std::atexit(RemoveFolder);
  const std::string d = g_folder;
  mkfifo((d + "/p").c_str(), 0600);
  mkdir((d + "/d").c_str(), 0700);
  symlink("p", (d + "/l").c_str());
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = MadeFolder();
  // Set up once: a set-up for every input would be most of the time.
  static const MagickScope* const scope = new MagickScope;
  (void)scope;
  FuzzInput in(data, size);
  std::string name = in.Bytes(64);
  for (size_t at = 0; (at = name.find("./", at)) != std::string::npos; at += folder.size() + 1)
    name.replace(at, 2, folder + "/");
  const std::string bytes = in.Rest();
  const int out = open((folder + "/f").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0 || write(out, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    std::abort();
  close(out);
  for (const OpenedName::Use use :
       {OpenedName::Use::kPicture, OpenedName::Use::kOptionPicture, OpenedName::Use::kPlainFile}) {
    const OpenedName opened(name, use);
    if (opened.fd() < 0) continue;
    struct stat st;
    if (opened.refusal() || fstat(opened.fd(), &st) != 0 || !S_ISREG(st.st_mode)) std::abort();
    if (opened.library_name().find("/proc/self/fd/" + std::to_string(opened.fd())) ==
        std::string::npos)
      std::abort();
    unsigned char head[2] = {0, 0};
    if (use != OpenedName::Use::kPlainFile && pread(opened.fd(), head, 2, 0) == 2 &&
        head[0] == 0x1f && head[1] == 0x8b)
      std::abort();
  }
  return 0;
}
