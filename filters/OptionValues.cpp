#include "filters/OptionValues.h"

#include <wand/MagickWand.h>

#include <cstring>
#include <vector>

#include "common/MagickScope.h"
#include "filters/OptionWords.h"

namespace {

// Options whose check in the command line acts at once (it prints a list,
// or sets the library's logging for the whole process): not asked.
bool ActsWhenChecked(const char* option) {
  return OptionWords::Names(option, "list") || OptionWords::Names(option, "debug") ||
         OptionWords::Names(option, "log");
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

// The convert command's verdict on one option and its values alone, with
// no picture to apply them to: empty when it takes them.
std::string Judge(const char* option, const char* const* values, int count) {
  MagickScope scope;
  std::vector<char*> argv = {const_cast<char*>("convert"), const_cast<char*>(option)};
  for (int i = 0; i < count; ++i) argv.push_back(const_cast<char*>(values[i]));
  argv.push_back(const_cast<char*>("null:"));
  ConvertImageCommand(scope.settings(), static_cast<int>(argv.size()), argv.data(), nullptr,
                      scope.exception());
  const ExceptionInfo* e = scope.exception();
  // Past every check, the command stops for want of a picture.
  if (e->severity != OptionError || !e->reason || StartsWith(e->reason, "NoImagesDefined") ||
      StartsWith(e->reason, "MissingAnImageFilename"))
    return "";
  std::string reason = e->reason;
  const size_t at = reason.find(" @ ");
  if (at != std::string::npos) reason.erase(at);
  const std::string quoted = "\"" + std::string(option) + "\"";
  if (StartsWith(e->reason, "InvalidArgument")) {
    const std::string value = Between(reason, "': ", "\n");
    return quoted +
           (IsGeometry(value.c_str()) ? " does not take \"" : " expects a geometry, got \"") +
           value + "\"";
  }
  if (reason.rfind("unrecognized ", 0) == 0)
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
