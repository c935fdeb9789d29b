// The plug-in's one exported entry: registers the script functions.
#include "filters/MogFilter.h"
#include "plugin/avisynth.h"
#include "sources/AnimSource.h"
#include "sources/PicSource.h"
#include "sources/SeqSource.h"

namespace {

struct Registration {
  const char* name;
  const char* params;
  IScriptEnvironment::ApplyFunc apply;
};

constexpr Registration kFunctions[] = {
    {"trelreadpic", "[filename]s", CreatePicSource},
    {"trelreadanim", "[filename]s", CreateAnimSource},
    {"trelreadseq", "[file]s[start]i[stop]i[fps]i[textmode]i[posx]i[posy]i", CreateSeqSource},
    {"trelmog", "c[argva]s[argvb]s[argvc]s[argvd]s", CreateMogFilter},
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const char* AvisynthPluginInit2(
    IScriptEnvironment* env) {
  for (const Registration& r : kFunctions) env->AddFunction(r.name, r.params, r.apply, nullptr);
  return "imagemagick plug-in";
}
