// trelreadseq: a numbered run of picture files as a clip.
#pragma once

#include "plugin/avisynth.h"

AVSValue CreateSeqSource(AVSValue args, void* user_data, IScriptEnvironment* env);
