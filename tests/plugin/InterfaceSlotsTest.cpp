// Every virtual slot of the header's environment and clip, read from the
// compiler's own member pointers (Itanium: 1 + the slot's byte offset in the
// vtable), against the slot numbers the real host has. The C host checks the
// slots the plug-in calls; this pins the rest, which a later call would
// reach.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "plugin/avisynth.h"

namespace {

template <class Member>
long SlotOf(Member member) {
  static_assert(sizeof member == 2 * sizeof(uintptr_t), "an Itanium member pointer");
  uintptr_t words[2];
  std::memcpy(words, &member, sizeof words);
  EXPECT_EQ(words[1], 0u) << "no this adjustment";
  EXPECT_EQ(words[0] % sizeof(void*), 1u) << "a virtual function";
  return static_cast<long>((words[0] - 1) / sizeof(void*));
}

using Env = IScriptEnvironment;

TEST(InterfaceSlots, EnvironmentHasTheHostsThirtySlots) {
  // Slots 0 and 1 are the destructor's; the protected destructor cannot be
  // named here, so GetCPUFlags at 2 shows that they come first.
  EXPECT_EQ(SlotOf(&Env::GetCPUFlags), 2);
  EXPECT_EQ(SlotOf(&Env::SaveString), 3);
  EXPECT_EQ(SlotOf(&Env::Sprintf), 4);
  EXPECT_EQ(SlotOf(&Env::VSprintf), 5);
  EXPECT_EQ(SlotOf(&Env::ThrowError), 6);
  EXPECT_EQ(SlotOf(&Env::AddFunction), 7);
  EXPECT_EQ(SlotOf(&Env::FunctionExists), 8);
  EXPECT_EQ(SlotOf(&Env::Invoke), 9);
  EXPECT_EQ(SlotOf(&Env::GetVar), 10);
  EXPECT_EQ(SlotOf(&Env::SetVar), 11);
  EXPECT_EQ(SlotOf(&Env::SetGlobalVar), 12);
  EXPECT_EQ(SlotOf(&Env::PushContext), 13);
  EXPECT_EQ(SlotOf(&Env::PopContext), 14);
  EXPECT_EQ(SlotOf(&Env::NewVideoFrame), 15);
  EXPECT_EQ(SlotOf(&Env::MakeWritable), 16);
  EXPECT_EQ(SlotOf(&Env::BitBlt), 17);
  EXPECT_EQ(SlotOf(&Env::AtExit), 18);
  EXPECT_EQ(SlotOf(&Env::CheckVersion), 19);
  EXPECT_EQ(SlotOf(&Env::Subframe), 20);
  EXPECT_EQ(SlotOf(&Env::SetMemoryMax), 21);
  EXPECT_EQ(SlotOf(&Env::SetWorkingDir), 22);
  EXPECT_EQ(SlotOf(&Env::ManageCache), 23);
  EXPECT_EQ(SlotOf(&Env::PlanarChromaAlignment), 24);
  EXPECT_EQ(SlotOf(&Env::SubframePlanar), 25);
  EXPECT_EQ(SlotOf(&Env::DeleteScriptEnvironment), 26);
  EXPECT_EQ(SlotOf(&Env::ApplyMessage), 27);
  EXPECT_EQ(SlotOf(&Env::GetAVSLinkage), 28);
  EXPECT_EQ(SlotOf(&Env::GetVarDef), 29);
}

TEST(InterfaceSlots, ClipHasItsOperationsBeforeItsDestructor) {
  EXPECT_EQ(SlotOf(&IClip::GetVersion), 0);
  EXPECT_EQ(SlotOf(&IClip::GetFrame), 1);
  EXPECT_EQ(SlotOf(&IClip::GetParity), 2);
  EXPECT_EQ(SlotOf(&IClip::GetAudio), 3);
  EXPECT_EQ(SlotOf(&IClip::SetCacheHints), 4);
  EXPECT_EQ(SlotOf(&IClip::GetVideoInfo), 5);
  // The destructor's two slots, 6 and 7, come after: a clip's own first
  // virtual function lands at 8.
  struct Probe : GenericVideoFilter {
    virtual int Extra() { return 0; }
  };
  EXPECT_EQ(SlotOf(&Probe::Extra), 8);
}

}  // namespace
