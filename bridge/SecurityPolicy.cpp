#include "bridge/SecurityPolicy.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "bridge/MagickApi.h"

// Rules are only added: the library keeps Debian's rules and, for rights,
// the last rule that matches a name decides, so ours come after Debian's.
//  - No delegate: a picture's content picks its reader, and many readers
//    hand the file to an outside program (inkscape, dot, pcl6, hp2xx,
//    uniconvertor, ilbmtoppm, ...).
//  - No reader that fetches other files or URLs, runs a script or deletes
//    what it read: an SVG or MVG draws the pictures it names, MSL is a
//    script, TEXT shows any file's bytes, EPHEMERAL deletes its file.
//  - Width and height up to 8192 fit every video frame up to DCI 8K; a
//    picture whose area passes 8192 x 4320 keeps its pixels in the library's
//    disk cache rather than in memory.
//  - One memory request of at most 256 MiB bounds what a compressed chunk
//    may expand to; 4096 images bound a file of many tiny pages.
const char kSecurityPolicy[] =
    "<policymap>\n"
    "  <policy domain=\"delegate\" rights=\"none\" pattern=\"*\"/>\n"
    "  <policy domain=\"coder\" rights=\"none\" "
    "pattern=\"{URL,HTTP,HTTPS,FTP,MSL,MVG,EPHEMERAL,TEXT,SVG,SVGZ,MSVG,RSVG}\"/>\n"
    "  <policy domain=\"resource\" name=\"width\" value=\"8192\"/>\n"
    "  <policy domain=\"resource\" name=\"height\" value=\"8192\"/>\n"
    "  <policy domain=\"resource\" name=\"area\" value=\"35389440\"/>\n"
    "  <policy domain=\"resource\" name=\"list-length\" value=\"4096\"/>\n"
    "  <policy domain=\"system\" name=\"max-memory-request\" value=\"256MiB\"/>\n"
    "</policymap>\n";

namespace {

// Whether the file at `path` lies directly in one of the folders of a
// MAGICK_CONFIGURE_PATH value.
bool InUserFolder(const std::string& path, const char* folders) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return false;
  const std::string folder = path.substr(0, slash);
  const char* p = folders;
  for (;;) {
    const char* end = std::strchr(p, ':');
    std::string entry = end ? std::string(p, end) : std::string(p);
    while (entry.size() > 1 && entry.back() == '/') entry.pop_back();
    if (!entry.empty() && entry == folder) return true;
    if (!end) return false;
    p = end + 1;
  }
}

}  // namespace

bool ApplySecurityPolicy() {
  ExceptionInfo* exception = AcquireExceptionInfo();
  const bool ok = SetMagickSecurityPolicy(kSecurityPolicy, exception) != MagickFalse;
  const char* folders = std::getenv("MAGICK_CONFIGURE_PATH");
  if (ok && folders && *folders) {
    // The library's own list of its policy files, in its order, each with
    // its text; the user's come first, as MAGICK_CONFIGURE_PATH leads it.
    LinkedListInfo* files = GetConfigureOptions("policy.xml", exception);
    ResetLinkedListIterator(files);
    while (const auto* file = static_cast<const StringInfo*>(GetNextValueInLinkedList(files))) {
      if (InUserFolder(GetStringInfoPath(file), folders))
        SetMagickSecurityPolicy(reinterpret_cast<const char*>(GetStringInfoDatum(file)),
                                exception);
    }
    DestroyConfigureOptions(files);
  }
  DestroyExceptionInfo(exception);
  return ok;
}
