#include "cli/OutputNames.h"

#include <climits>
#include <stdexcept>

#include "cli/UsageError.h"

namespace trel::cli {

namespace {

// Room is left under the path limit for the folder prefix and the
// temporary name the picture is first written under.
constexpr size_t kMaxName = PATH_MAX - 64;

}  // namespace

OutputNames::OutputNames(const std::string& pattern, int start)
    : text_(pattern), pattern_(pattern), start_(start) {
  if (!pattern_.ok()) throw UsageError("-o pattern \"" + text_ + "\" " + pattern_.error());
}

void OutputNames::CheckCount(int frames) const {
  if (frames > 1 && !pattern_.has_conversion())
    throw UsageError("-o \"" + text_ + "\" has no frame number conversion (such as %04d), so it " +
                     "can name one frame only, not " + std::to_string(frames));
}

std::string OutputNames::Name(int n) const {
  const std::optional<std::string> name =
      pattern_.Expand(static_cast<int64_t>(n) + start_, kMaxName);
  if (!name)
    throw std::runtime_error("-o \"" + text_ + "\": the name of frame " + std::to_string(n) +
                             " is too long");
  return *name;
}

}  // namespace trel::cli
