#include "sources/AnimSource.h"

AnimSource::AnimSource(const char* name, IScriptEnvironment* env)
    : PicSource(name, "trelreadanim", true, env) {}

AVSValue CreateAnimSource(AVSValue args, void*, IScriptEnvironment* env) {
  return new AnimSource(args[0].AsString("magick:rose"), env);
}
