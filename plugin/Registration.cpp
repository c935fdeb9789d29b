#include "plugin/Registration.h"

#include "filters/MogFilter.h"
#include "plugin/Boundary.h"
#include "sources/AnimSource.h"
#include "sources/PicSource.h"
#include "sources/SeqSource.h"

namespace {

// Every handler as the host calls it. Only the host's error class leaves it.
// When a script builds a clip, the real host releases each clip argument
// once more than it took after the handler returns; one reference per clip
// argument, never given back, keeps the input clips alive under it. A
// function called while a frame is made (the host's frame-time script
// filters, which define current_frame as they run) gets no such release,
// so it takes none. Our host releases the same way.
template <IScriptEnvironment::ApplyFunc Create, const char* Name>
AVSValue Handler(AVSValue args, void* user_data, IScriptEnvironment* env) {
  AVSValue result = CrossBoundary(env, Name, [&] { return Create(args, user_data, env); });
  if (env->GetVarDef("current_frame", AVSValue()).Defined()) return result;
  for (int i = 0; i < args.ArraySize(); ++i)
    if (args[i].IsClip()) {
      if (IClip* clip = args[i].AsClip().get()) clip->AddRef();
    }
  return result;
}

constexpr char kReadPic[] = "trelreadpic";
constexpr char kReadAnim[] = "trelreadanim";
constexpr char kReadSeq[] = "trelreadseq";
constexpr char kMog[] = "trelmog";

}  // namespace

// Every clip is safe under concurrent frame requests on one instance (the
// tests prove it), so each function is declared nice: one instance, called
// from every host thread at once.
const Registration kRegistrations[] = {
    {kReadPic, "[filename]s[pixel_type]s[orient]b", Handler<CreatePicSource, kReadPic>,
     MT_NICE_FILTER},
    {kReadAnim, "[filename]s[coalesce]b[pixel_type]s[orient]b",
     Handler<CreateAnimSource, kReadAnim>, MT_NICE_FILTER},
    {kReadSeq,
     "[file]s[start]i[stop]i[fps]i[textmode]i[posx]i[posy]i[pixel_type]s[scan]b[missing]s[orient]"
     "b[fit]s",
     Handler<CreateSeqSource, kReadSeq>, MT_NICE_FILTER},
    {kMog, "c[argva]s[argvb]s[argvc]s[argvd]s", Handler<CreateMogFilter, kMog>, MT_NICE_FILTER},
};
const size_t kRegistrationCount = sizeof kRegistrations / sizeof kRegistrations[0];
