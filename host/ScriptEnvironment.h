// The host's environment: every slot of the interface the plug-in sees, the
// function table the plug-in fills, script errors as exceptions at the
// boundary, and frames for the clips to fill.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/ArgumentDecoder.h"
#include "host/FramePool.h"
#include "plugin/avisynth.h"

namespace trel::host {

class ScriptEnvironment : public IScriptEnvironment {
 public:
  struct Function {
    std::string name;
    std::string params;
    // params, parsed once when the function is added.
    std::vector<Parameter> parameters;
    ApplyFunc apply;
    void* user_data;

    // Whether the first parameter is a required clip, which a call without
    // one takes from last.
    bool TakesClipFirst() const {
      return !parameters.empty() && !parameters.front().optional() &&
             parameters.front().type == 'c';
    }
  };

  struct FrameOptions {
    // Bytes added to every row before rounding the pitch up, so that tests
    // can prove that every transfer honours the pitch.
    int extra_pitch = 0;
    // Byte every new frame starts filled with; tests use a poison value to
    // prove that a clip writes every byte it should. Unset, only the bytes
    // past each row's end are set (to zero): clips write their pixels, and
    // clearing megabytes per frame first would be wasted.
    std::optional<uint8_t> fill;
  };

  ScriptEnvironment() : ScriptEnvironment(FrameOptions{}) {}
  explicit ScriptEnvironment(FrameOptions options);
  ScriptEnvironment(const ScriptEnvironment&) = delete;
  ScriptEnvironment& operator=(const ScriptEnvironment&) = delete;
  ~ScriptEnvironment() override;

  // The interface's slots, in its order.
  int GetCPUFlags() override { return 0; }
  char* SaveString(const char* s, int length = -1) override;
  char* Sprintf(const char* fmt, ...) override;
  char* VSprintf(const char* fmt, va_list val) override;
  [[noreturn]] void ThrowError(const char* fmt, ...) override;
  // Never raises into the plug-in: a bad registration is kept and raised by
  // whoever called the entry (registration_error).
  void AddFunction(const char* name, const char* params, ApplyFunc apply, void* user_data) override;
  bool FunctionExists(const char* name) override { return Find(name) != nullptr; }
  AVSValue Invoke(const char* name, const AVSValue args, const char* const* arg_names) override;
  AVSValue GetVar(const char* name) override;
  bool SetVar(const char* name, const AVSValue& val) override;
  bool SetGlobalVar(const char* name, const AVSValue& val) override;
  void PushContext(int) override {}
  void PopContext() override {}
  PVideoFrame NewVideoFrame(const VideoInfo& vi, int align = 16) override;
  bool MakeWritable(PVideoFrame* pvf) override;
  void BitBlt(BYTE* dstp, int dst_pitch, const BYTE* srcp, int src_pitch, int row_size,
              int height) override;
  void AtExit(ShutdownFunc function, void* user_data) override;
  void CheckVersion(int version) override;
  PVideoFrame Subframe(PVideoFrame src, int rel_offset, int new_pitch, int new_row_size,
                       int new_height) override;
  int SetMemoryMax(int) override { return 0; }
  int SetWorkingDir(const char* newdir) override;
  void* ManageCache(int, void*) override { return nullptr; }
  bool PlanarChromaAlignment(int) override { return false; }
  PVideoFrame SubframePlanar(PVideoFrame src, int rel_offset, int new_pitch, int new_row_size,
                             int new_height, int, int, int) override;
  void DeleteScriptEnvironment() override {}
  void ApplyMessage(PVideoFrame*, const VideoInfo&, const char*, int, int, int, int) override {}
  const void* GetAVSLinkage() override { return nullptr; }
  AVSValue GetVarDef(const char* name, const AVSValue& def) override;

  // The plug-in's functions, as registered.
  const std::vector<Function>& functions() const { return functions_; }
  // The registered function of that name, or the host's own, or null.
  const Function* Find(const std::string& name) const;
  // The first bad AddFunction of the plug-in's entry, or empty.
  const std::string& registration_error() const { return registration_error_; }

  // Decodes the arguments against the function's parameter string and calls
  // its handler. Unknown functions, bad arguments and the handler's errors
  // raise ScriptError.
  AVSValue Call(const std::string& name, const std::vector<AVSValue>& positional,
                const NamedArguments& named);
  AVSValue Call(const Function& f, const std::vector<AVSValue>& positional,
                const NamedArguments& named);

  // A copy of s that lives as long as the environment: string values point
  // at storage the host keeps.
  const char* SaveString(const std::string& s);

  // The mode SetFilterMTMode gave the function, or 0. This host makes
  // frames on one thread a process and only records it.
  int MtMode(const std::string& name) const;

  // Where new frames' buffers live from now on (see FramePool::UseMemory).
  void UseFrameMemory(FrameMemory* memory) { frames_.UseMemory(memory); }

 private:
  // First, so freed last: every value and clip that may hold a frame goes
  // before it.
  FramePool frames_;
  FrameOptions options_;
  std::vector<Function> functions_;
  // The host's own, which scripts and plug-ins call like the plug-in's.
  std::vector<Function> host_functions_;
  std::map<std::string, int> mt_modes_;
  std::string registration_error_;
  std::mutex strings_lock_;
  std::deque<std::string> strings_;
  mutable std::mutex vars_lock_;
  std::map<std::string, AVSValue> vars_;
  std::vector<std::pair<ShutdownFunc, void*>> at_exit_;
};

}  // namespace trel::host
