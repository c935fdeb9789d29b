// Why the image library refused something, cut to one line: the library's
// own description ("unable to open image") and, where it gives one, the
// system's reason after it ("No such file or directory"). The quoted name
// and the source location the library appends are left out.
#pragma once

#include <string>
#include <utility>

#include "common/MagickApi.h"

class LibraryReason {
 public:
  LibraryReason() = default;
  LibraryReason(std::string what, std::string detail)
      : what_(std::move(what)), detail_(std::move(detail)) {}
  // The reason the record holds; a record without one gives "no reason given".
  static LibraryReason Of(const ExceptionInfo* exception);

  // "unable to open image (No such file or directory)".
  std::string Line() const;
  // The more particular half: "No such file or directory", or the
  // description when the library gives nothing more.
  const std::string& Brief() const { return detail_.empty() ? what_ : detail_; }

 private:
  std::string what_;
  std::string detail_;
};
