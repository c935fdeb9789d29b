#include "filters/MogFilter.h"

AVSValue CreateMogFilter(AVSValue, void*, IScriptEnvironment* env) {
  env->ThrowError("trelmog: not available in this build");
}
