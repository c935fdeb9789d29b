#include "filters/OptionWords.h"

#include <strings.h>

#include "common/MagickApi.h"

namespace {

// Options the reader gives values to that its option table leaves out.
struct Unlisted {
  const char* name;
  int values;
};
constexpr Unlisted kUnlisted[] = {
    {"function", 2}, {"perceptible", 1}, {"precision", 1}, {"wavelet-denoise", 1}};

const Unlisted* FindUnlisted(const char* option) {
  for (const Unlisted& u : kUnlisted)
    if (OptionWords::Names(option, u.name)) return &u;
  return nullptr;
}

}  // namespace

bool OptionWords::IsOption(const char* word) { return IsCommandOption(word) != MagickFalse; }

bool OptionWords::Names(const char* option, const char* name) {
  return option[0] != '\0' && option[1] == name[0] && name[0] != '\0' &&
         strcasecmp(option + 2, name + 1) == 0;
}

int OptionWords::ValuesOf(const char* option) {
  if (const Unlisted* u = FindUnlisted(option)) return u->values;
  const ssize_t taken = ParseCommandOption(MagickCommandOptions, MagickFalse, option);
  return taken > 0 ? static_cast<int>(taken) : 0;
}

bool OptionWords::Known(const char* option) {
  if (FindUnlisted(option)) return true;
  // The table's own lookup ignores case, but the reader takes the first
  // letter as written (it passes "-Blur" over and applies "-bLur"): the
  // sign and that letter must stand in the table as written.
  char** table = GetCommandOptions(MagickCommandOptions);
  if (!table) return false;
  bool found = false;
  for (char** name = table; *name && !found; ++name)
    found = (*name)[0] == option[0] && Names(option, *name + 1);
  DestroyStringList(table);
  return found;
}

int OptionWords::FirstUnknown(const char* const* words, int count) {
  for (int i = 0; i < count; ++i) {
    if (!IsOption(words[i])) continue;
    if (!Known(words[i])) return i;
    i += ValuesOf(words[i]);
  }
  return -1;
}

std::optional<OpenedName::Use> OptionWords::FileValue(const char* option) {
  if (option[0] != '-') return std::nullopt;
  // Read as pictures, except the colour decision list (XML) and a font.
  for (const char* name : {"profile", "remap", "mask", "clip-mask", "tile", "fill", "stroke"})
    if (Names(option, name)) return OpenedName::Use::kOptionPicture;
  if (Names(option, "cdl") || Names(option, "font")) return OpenedName::Use::kPlainFile;
  return std::nullopt;
}
