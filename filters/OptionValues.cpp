#include "filters/OptionValues.h"

#include <strings.h>
#include <wand/MagickWand.h>

#include <cstring>
#include <vector>

#include "common/MagickOwners.h"
#include "common/MagickScope.h"
#include "filters/OptionWords.h"

namespace {

// Options whose check in the command line acts at once (it prints a list
// or its version, or sets the library's logging for the whole process):
// not asked.
bool ActsWhenChecked(const char* option) {
  for (const char* name : {"list", "version", "help", "debug", "log"})
    if (OptionWords::Names(option, name)) return true;
  return false;
}

bool StartsWith(const char* text, const char* tag) {
  const char* prefix = GetLocaleExceptionMessage(OptionError, tag);
  return prefix && *prefix && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The text between the first pair of marks, or after the last ": ", of the
// library's reason, which quotes the value it refused.
std::string Between(const std::string& reason, const std::string& open, const std::string& close) {
  const size_t a = reason.find(open);
  if (a == std::string::npos) return "";
  const size_t b = reason.find(close, a + open.size());
  return reason.substr(a + open.size(), b == std::string::npos ? b : b - a - open.size());
}

// The convert command run on one option and its values alone, with no
// picture named; the record it leaves says what it made of them.
ExceptionRecord Parse(const MagickScope& scope, const char* option, const char* const* values,
                      int count) {
  std::vector<char*> argv = {const_cast<char*>("convert"), const_cast<char*>(option)};
  for (int i = 0; i < count; ++i) argv.push_back(const_cast<char*>(values[i]));
  argv.push_back(const_cast<char*>("null:"));
  ExceptionRecord e(AcquireExceptionInfo());
  const Settings settings(CloneImageInfo(scope.settings()));
  ConvertImageCommand(settings.get(), static_cast<int>(argv.size()), argv.data(), nullptr, e.get());
  return e;
}

// The convert command's verdict on one option and its values: empty when it
// takes them. The command reads any word it does not take as a value as a
// picture and applies the options to it, so it is first shown names of no
// file in place of the values: unless it takes them all as values (it
// judges or passes them; a name it reads fails to open instead), the values
// cannot be judged here. Nor can those of an option the command does not
// know.
std::string Judge(const char* option, const char* const* values, int count) {
  const MagickScope scope;
  const std::vector<const char*> nowhere(static_cast<size_t>(count),
                                         "/nonexistent/trel/option-value");
  if (Parse(scope, option, nowhere.data(), count)->severity != OptionError) return "";
  const ExceptionRecord e = Parse(scope, option, values, count);
  // Past every check, the command stops for want of a picture.
  if (e->severity != OptionError || !e->reason || StartsWith(e->reason, "NoImagesDefined") ||
      StartsWith(e->reason, "MissingAnImageFilename") ||
      StartsWith(e->reason, "UnrecognizedOption"))
    return "";
  std::string reason = e->reason;
  const size_t at = reason.find(" @ ");
  if (at != std::string::npos) reason.erase(at);
  const std::string quoted = "\"" + std::string(option) + "\"";
  // A value test; the command names the value, or for some options says
  // the one value is missing when it fails.
  const bool missing = count == 1 && StartsWith(e->reason, "MissingArgument");
  if (missing || StartsWith(e->reason, "InvalidArgument")) {
    const std::string value = missing ? values[0] : Between(reason, "': ", "\n");
    return quoted +
           (IsGeometry(value.c_str()) ? " does not take \"" : " expects a geometry, got \"") +
           value + "\"";
  }
  // A keyword test: "unrecognized image colorspace `abc'", or the bare
  // tag where the library has no text for it.
  if (strncasecmp(reason.c_str(), "unrecognized", 12) == 0)
    return quoted + " expects a keyword, got \"" + Between(reason, "`", "'") + "\"";
  return quoted + ": " + reason;
}

}  // namespace

std::string OptionValues::Refusal(const char* const* words, int count) {
  for (int i = 0; i < count; ++i) {
    if (!words[i] || !OptionWords::IsOption(words[i])) continue;
    const char* option = words[i];
    const int values = OptionWords::ValuesOf(option);
    if (values == 0) continue;
    bool complete = i + values < count;
    for (int j = i + 1; j <= i + values && j < count; ++j) complete = complete && words[j];
    if (!complete)
      return "\"" + std::string(option) + "\" needs " +
             (values == 1 ? std::string("a value") : std::to_string(values) + " values");
    if (!ActsWhenChecked(option)) {
      const std::string refused = Judge(option, words + i + 1, values);
      if (!refused.empty()) return refused;
    }
    i += values;
  }
  return "";
}
