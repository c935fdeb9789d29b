// The gate in front of every read: a random name (prefixes, selections,
// links) in a folder holding a FIFO, a folder, a link to the FIFO and a file
// of the input's bytes (the head of a packed file, say). Every call returns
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

bool MadeFolder() {
  char folder[] = "/tmp/fuzz-opened-name-XXXXXX";
  if (!mkdtemp(folder) || chdir(folder) != 0) std::abort();
  mkfifo("p", 0600);
  mkdir("d", 0700);
  symlink("p", "l");
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool made = MadeFolder();
  (void)made;
  FuzzInput in(data, size);
  const std::string name = in.Bytes(64);
  const std::string bytes = in.Rest();
  const int out = open("f", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0 || write(out, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    std::abort();
  close(out);
  const MagickScope scope;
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
