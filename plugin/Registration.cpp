#include "plugin/Registration.h"

#include "filters/MogFilter.h"
#include "plugin/Boundary.h"
#include "sources/AnimSource.h"
#include "sources/PicSource.h"
#include "sources/SeqSource.h"

namespace {

// Every handler as the host calls it. Only the host's error class leaves it.
// After a handler returns, the real host releases each clip argument once
// more than it took; one reference per clip argument, never given back,
// keeps the input clips alive under it (our host releases the same way).
template <IScriptEnvironment::ApplyFunc Create, const char* Name>
AVSValue Handler(AVSValue args, void* user_data, IScriptEnvironment* env) {
  AVSValue result = CrossBoundary(env, Name, [&] { return Create(args, user_data, env); });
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

const Registration kRegistrations[] = {
    {kReadPic, "[filename]s", Handler<CreatePicSource, kReadPic>},
    {kReadAnim, "[filename]s[coalesce]b", Handler<CreateAnimSource, kReadAnim>},
    {kReadSeq, "[file]s[start]i[stop]i[fps]i[textmode]i[posx]i[posy]i",
     Handler<CreateSeqSource, kReadSeq>},
    {kMog, "c[argva]s[argvb]s[argvc]s[argvd]s", Handler<CreateMogFilter, kMog>},
};
const size_t kRegistrationCount = sizeof kRegistrations / sizeof kRegistrations[0];
