// The script language end to end: lexing, parsing, argument decoding and
// evaluation against stand-in functions of every parameter kind. Any input
// must end in a value or a located ScriptError; nothing else may escape.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/ScriptEnvironment.h"
#include "host/ScriptError.h"
#include "host/ScriptEvaluator.h"
#include "tests/fuzz/BlankClip.h"

using namespace trel::host;

namespace {

AVSValue Source(AVSValue args, void*, IScriptEnvironment*) {
  const int w = args[0].AsInt(8), h = args[1].AsInt(4);
  return PClip(new BlankClip(w < 1 || w > 64 ? 8 : w, h < 1 || h > 64 ? 4 : h));
}
// Like every plug-in, a function holds one reference for each clip argument
// against the host's extra release of it.
void HoldClips(const AVSValue& args) {
  for (int i = 0; i < args.ArraySize(); ++i)
    if (args[i].IsClip())
      if (IClip* clip = args[i].AsClip().get()) clip->AddRef();
}

AVSValue Filter(AVSValue args, void*, IScriptEnvironment*) {
  HoldClips(args);
  return args[0];
}
AVSValue Number(AVSValue args, void*, IScriptEnvironment*) { return args[0].AsInt(0) / 2; }
AVSValue Text(AVSValue args, void*, IScriptEnvironment*) { return args[0].AsString(""); }
AVSValue Fail(AVSValue, void*, IScriptEnvironment* env) { env->ThrowError("fail: always"); }
AVSValue Flag(AVSValue args, void*, IScriptEnvironment*) {
  HoldClips(args);
  return args[1].AsBool(false) ? args[0] : AVSValue(args[0].AsClip());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ScriptEnvironment env;
  env.AddFunction("src", "[w]i[h]i", Source, nullptr);
  env.AddFunction("flt", "c[a]s[b]i[c]c", Filter, nullptr);
  env.AddFunction("num", "i", Number, nullptr);
  env.AddFunction("txt", "[s]s", Text, nullptr);
  env.AddFunction("fail", "", Fail, nullptr);
  env.AddFunction("flag", "c[on]b", Flag, nullptr);
  ScriptEvaluator evaluator(env);
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    PClip clip = evaluator.Evaluate(text, "fuzz.trel");
    if (!clip) std::abort();
    clip->GetFrame(0, &env);
  } catch (const ScriptError& e) {
    if (e.message().empty()) std::abort();
  }
  return 0;
}
