#include "sources/SeqSource.h"

AVSValue CreateSeqSource(AVSValue, void*, IScriptEnvironment* env) {
  env->ThrowError("trelreadseq: not available in this build");
}
