/*
 * Ties a plug-in to an environment and an evaluator, and serves frames of the clip that the latest
 * script made. The constructor runs the plug-in's entry, Evaluate replaces the held clip, and
 * GetFrame reports errors at the statement that made it.
 */
#include "host/Session.h"

#include <charconv>
#include <exception>
#include <string>
#include <system_error>

#include "host/RunningCall.h"

namespace trel::host {

Session::Session(const std::string& plugin_path, ScriptEnvironment::FrameOptions options)
    : plugin_(plugin_path), env_(options), evaluator_(env_) {
  // A copy: the entry's text lives in the library.
  const char* description = plugin_.entry()(&env_);
  description_ = description ? description : "";
  if (!env_.registration_error().empty())
    throw ScriptError("plug-in \"" + plugin_path + "\": " + env_.registration_error());
}

Session::~Session() {
  // Clips may hold frames from the environment's pool, so they are released while env_ still
  // exists.
  clip_ = PClip();
  evaluator_.Clear();
}

void Session::Preset(const std::string& name, const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  // Only a text that is an int to its last character becomes one: "12" does, while "12a", "" and
  // "99999999999" stay strings.
  const std::from_chars_result r = std::from_chars(text.data(), end, value);
  if (!text.empty() && r.ec == std::errc() && r.ptr == end)
    evaluator_.Preset(name, AVSValue(value));
  else
    evaluator_.Preset(name, AVSValue(env_.SaveString(text)));
}

PClip Session::Evaluate(const std::string& text, const std::string& filename) {
  // Dropped first, so that after a failing script GetFrame throws instead of serving the old clip.
  clip_ = PClip();
  clip_ = evaluator_.Evaluate(text, filename);
  clip_location_ = evaluator_.result_location();
  return clip_;
}

PVideoFrame Session::GetFrame(int n) {
  if (!clip_) throw ScriptError("no script has been evaluated");
  try {
    const RunningCall running(clip_location_);
    return clip_->GetFrame(n, &env_);
  } catch (const AvisynthError& e) {
    throw ScriptError(e.msg ? e.msg : "", clip_location_);
  } catch (const ScriptError& e) {
    throw e.At(clip_location_);
  } catch (const std::exception& e) {
    throw ScriptError(e.what(), clip_location_);
  }
}

}  // namespace trel::host
