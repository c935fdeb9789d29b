// How the library's command-line reader takes option words, and whether a
// word names one of its options.
#pragma once

#include <optional>

#include "common/OpenedName.h"

class OptionWords {
 public:
  // '-' or '+' and then a letter: the reader takes such a word as an option.
  static bool IsOption(const char* word);
  // Whether an option word names the option `name` (without its sign) as
  // the reader matches names: the first letter as written, the rest in any
  // case.
  static bool Names(const char* option, const char* name);
  // How many values the reader takes after the option; 0 for a word it
  // does not know.
  static int ValuesOf(const char* option);
  // Whether the library linked here has the option: its own option table,
  // and the few options its reader takes that the table leaves out.
  static bool Known(const char* option);
  // Walks the words as the reader does, values skipped: the index of the
  // first word taken as an option that the library does not have, or -1.
  static int FirstUnknown(const char* const* words, int count);
  // How the library opens the value of an option that names a file (the
  // '-' forms of -profile, -cdl, -remap, -mask, -clip-mask, -tile, -fill,
  // -stroke, -font); nothing for other options. -fill and -stroke name a
  // file only when the value is no colour, -font only when it is a path
  // that exists: the caller checks that.
  static std::optional<OpenedName::Use> FileValue(const char* option);
};
