#include "common/SecurityPolicy.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/MagickApi.h"
#include "common/MagickOwners.h"

// Rules are only added: the library keeps Debian's rules and, for rights,
// the last rule that matches a name decides, so ours come after Debian's.
//  - No delegate: a picture's content picks its reader, and many readers
//    hand the file to an outside program (inkscape, dot, pcl6, hp2xx,
//    uniconvertor, ilbmtoppm, ...).
//  - No reader that fetches other files or URLs, runs a script, deletes
//    what it read or shows the screen: an SVG or MVG draws the pictures it
//    names, MSL is a script, TEXT shows any file's bytes, EPHEMERAL deletes
//    its file, X copies the display; no "@file" name.
//  - Width and height up to 8192 fit every video frame up to DCI 8K; a
//    picture whose area passes 8192 x 4320 keeps its pixels in the library's
//    disk cache rather than in memory; memory, map and disk as Debian sets
//    them, here too; 4096 images bound a file of many tiny pages.
//  - No rule of the "system" domain: any such rule makes the library open
//    files without following symbolic links, and its memory-request cap
//    turns a failed allocation into an exit of the whole process. Coders'
//    chunks are bounded by their own options instead (MagickScope).
constexpr char kSecurityPolicy[] =
    "<policymap>\n"
    "  <policy domain=\"delegate\" rights=\"none\" pattern=\"*\"/>\n"
    "  <policy domain=\"coder\" rights=\"none\" "
    "pattern=\"{URL,HTTP,HTTPS,FTP,MSL,MVG,EPHEMERAL,TEXT,SVG,SVGZ,MSVG,RSVG,X}\"/>\n"
    "  <policy domain=\"path\" rights=\"none\" pattern=\"@*\"/>\n"
    "  <policy domain=\"resource\" name=\"memory\" value=\"256MiB\"/>\n"
    "  <policy domain=\"resource\" name=\"map\" value=\"512MiB\"/>\n"
    "  <policy domain=\"resource\" name=\"disk\" value=\"1GiB\"/>\n"
    "  <policy domain=\"resource\" name=\"width\" value=\"8192\"/>\n"
    "  <policy domain=\"resource\" name=\"height\" value=\"8192\"/>\n"
    "  <policy domain=\"resource\" name=\"area\" value=\"35389440\"/>\n"
    "</policymap>\n";

// Applied after every other file. A "system" rule in a user's file would
// otherwise stop the library from opening the descriptor paths it is handed
// (OpenedName), which are symbolic links. And the list length goes last: in
// this library a list-length rule followed by any later policy text drops
// every coder and path refusal before it.
constexpr char kLastRules[] =
    "<policymap>\n"
    "  <policy domain=\"system\" rights=\"read\" pattern=\"follow\"/>\n"
    "  <policy domain=\"resource\" name=\"list-length\" value=\"%llu\"/>\n"
    "</policymap>\n";
constexpr MagickSizeType kListLength = 4096;

namespace {

// The folder of a file path, without its last slash.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Whether `folder` is one of the folders of a path list such as
// MAGICK_CONFIGURE_PATH.
bool Listed(const std::string& folder, const char* folders) {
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

// A policy file's text for SetMagickSecurityPolicy, which, unlike the
// library's loading of the same file at set-up, takes none of Debian's file
// when it holds comments that contain rules.
std::string WithoutComments(std::string text) {
  for (size_t open; (open = text.find("<!--")) != std::string::npos;) {
    const size_t close = text.find("-->", open + 4);
    text.erase(open, close == std::string::npos ? std::string::npos : close + 3 - open);
  }
  return text;
}

void Apply(const std::string& text, ExceptionInfo* exception) {
  SetMagickSecurityPolicy(WithoutComments(text).c_str(), exception);
}

}  // namespace

bool ApplySecurityPolicy() {
  const ExceptionRecord record(AcquireExceptionInfo());
  ExceptionInfo* exception = record.get();
  const bool ok = SetMagickSecurityPolicy(kSecurityPolicy, exception) != MagickFalse;
  // A list length a user's file sets stays theirs.
  const MagickSizeType default_length = GetMagickResourceLimit(ListLengthResource);
  const char* folders = std::getenv("MAGICK_CONFIGURE_PATH");
  if (ok && folders && *folders) {
    // The library's own list of its policy files, with their texts. Rights
    // go by the last rule that matches, so the user's files come after ours
    // and the system's (Debian's) after those, as the library itself orders
    // them.
    LinkedListInfo* files = GetConfigureOptions("policy.xml", exception);
    char* system = GetConfigureOption("CONFIGURE_PATH");
    std::string system_folder = system ? system : "";
    RelinquishMagickMemory(system);
    while (system_folder.size() > 1 && system_folder.back() == '/') system_folder.pop_back();
    for (const bool users : {true, false}) {
      ResetLinkedListIterator(files);
      while (const auto* file = static_cast<const StringInfo*>(GetNextValueInLinkedList(files))) {
        const std::string folder = FolderOf(GetStringInfoPath(file));
        if (users ? Listed(folder, folders) : folder == system_folder)
          Apply(reinterpret_cast<const char*>(GetStringInfoDatum(file)), exception);
      }
    }
    DestroyConfigureOptions(files);
  }
  const MagickSizeType length = GetMagickResourceLimit(ListLengthResource);
  char last[sizeof kLastRules + 24];
  std::snprintf(last, sizeof last, kLastRules,
                static_cast<unsigned long long>(length == default_length ? kListLength : length));
  return ok && SetMagickSecurityPolicy(last, exception) != MagickFalse;
}
