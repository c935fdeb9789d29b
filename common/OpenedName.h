// The one gate between a picture name and the image library. The name is
// taken apart as the library takes it (format prefixes, nested ones too, and
// a trailing image selection such as "[2]"), the file it names is opened
// here, once, non-blocking and close-on-exec, and the open descriptor is
// checked. The library is then handed that descriptor's path under /proc, so
// a name swapped for a FIFO after the check cannot reach it, and it never
// opens the name itself.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

#include "common/FileDescriptor.h"
#include "common/LibraryReason.h"

class OpenedName {
 public:
  // What the library does with the name.
  enum class Use {
    // Reads it as a picture. The format the extension hints at goes into
    // the read settings' format field (format_hint()), where the file's
    // content still overrides it, as it does for the name itself.
    kPicture,
    // Reads it as a picture named in an option's value, with the options'
    // settings: the hint goes in front as a format prefix.
    kOptionPicture,
    // Reads the bytes of the file as they are (an option's XML or text
    // file): the name is a plain path, without prefixes or selection.
    kPlainFile,
  };

  // Opens the file `name` names, if it names one. Needs the library set up
  // (a MagickScope), to know its format names.
  explicit OpenedName(const std::string& name, Use use = Use::kPicture);
  OpenedName(const OpenedName&) = delete;
  OpenedName& operator=(const OpenedName&) = delete;

  // Why the library must not be handed the name: "not a regular file (a
  // FIFO)", "standard input is not read", "open file descriptors are not
  // read", "compressed files are not read (gzip)", or the system's reason
  // the file could not be opened ("unable to open image (No such file or
  // directory)"). Nothing when it may.
  const std::optional<LibraryReason>& refusal() const { return refusal_; }
  // The checked descriptor of a regular file, -1 for a name that opens no
  // file (a built-in picture such as "magick:rose", a colour "xc:red") or
  // is refused. Open as long as this object lives.
  int fd() const { return file_.get(); }
  // The descriptor's status as the gate checked it (a regular file, its
  // size and identity then); meaningful only while fd() is not -1. Readers
  // of the whole file take its size from here rather than asking again.
  const struct stat& status() const { return status_; }
  // The path the descriptor was opened from, after the prefixes and
  // without the selection; empty when fd() is -1.
  const std::string& path() const { return path_; }
  // What to hand the library: the prefixes, the descriptor's path, the
  // selection ("tile:PNG:/proc/self/fd/7[0]"); the name itself when it opens
  // no file.
  const std::string& library_name() const { return library_name_; }
  // For Use::kPicture, the format the extension hints at ("PNG"), empty
  // when none; it goes into the read settings' format field.
  const std::string& format_hint() const { return format_hint_; }

 private:
  // Resolves `name`, with `prefixes` standing in front of it.
  void Resolve(const std::string& name, const std::string& prefixes, Use use);
  // Opens `path`, checks what it is and makes the library name. `found` is
  // the path's status from the caller's own look, or null when that look
  // found nothing there: the path is not looked at again before the open.
  void Open(const std::string& path, const std::string& selection, const std::string& prefixes,
            Use use, const struct stat* found);

  FileDescriptor file_{-1};
  struct stat status_ {};
  std::optional<LibraryReason> refusal_;
  std::string path_;
  std::string library_name_;
  std::string format_hint_;
};
