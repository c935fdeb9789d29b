// trelmog: ImageMagick command-line options applied to every frame.
#pragma once

#include "plugin/avisynth.h"

AVSValue CreateMogFilter(AVSValue args, void* user_data, IScriptEnvironment* env);
