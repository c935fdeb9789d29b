// The host's environment: the function table the plug-in fills, script
// errors as exceptions, and frames for the clips to fill.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "plugin/avisynth.h"

class ScriptEnvironment : public IScriptEnvironment {
 public:
  struct Function {
    std::string name;
    std::string params;
    ApplyFunc apply;
    void* user_data;
  };

  struct FrameOptions {
    // Bytes added to every row before rounding the pitch up to 16, so that
    // tests can prove that every transfer honours the pitch.
    int extra_pitch = 0;
    // Byte every new frame starts filled with; tests use a poison value to
    // prove that a clip writes every byte it should. Unset, only the bytes
    // past each row's end are set (to zero): clips write their pixels, and
    // clearing megabytes per frame first would be wasted.
    std::optional<uint8_t> fill;
  };

  ScriptEnvironment() = default;
  explicit ScriptEnvironment(FrameOptions options) : options_(options) {}
  ScriptEnvironment(const ScriptEnvironment&) = delete;
  ScriptEnvironment& operator=(const ScriptEnvironment&) = delete;
  virtual ~ScriptEnvironment() = default;

  void AddFunction(const char* name, const char* params, ApplyFunc apply,
                   void* user_data) override;
  [[noreturn]] void ThrowError(const char* fmt, ...) override;
  PVideoFrame NewVideoFrame(const VideoInfo& vi, int align) override;

  const std::vector<Function>& functions() const { return functions_; }
  // The registered function of that name, or null.
  const Function* Find(const std::string& name) const;

  // Decodes the arguments against the function's parameter string and calls
  // its handler. Unknown functions and bad arguments raise ScriptError.
  AVSValue Invoke(const std::string& name, const std::vector<AVSValue>& positional,
                  const std::vector<std::pair<std::string, AVSValue>>& named);

  // A copy of s that lives as long as the environment: string values point
  // at storage the host keeps.
  const char* SaveString(const std::string& s);

 private:
  FrameOptions options_;
  std::vector<Function> functions_;
  std::deque<std::string> strings_;
};
