/*
 * Implements the environment that plug-ins and scripts work through: functions, variables, saved
 * strings and frames. A call finds its function, has its arguments decoded, runs the handler and
 * returns its result. Errors change type at the border: Call turns a handler's AvisynthError into
 * a ScriptError, and Invoke turns a ScriptError back for the plug-in that called it. One lock
 * guards variables and filter modes and another the saved strings. The function and exit lists
 * have none, so fill them before other threads use the environment.
 */
#include "host/ScriptEnvironment.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>

#include "host/ArgumentDecoder.h"
#include "host/ScriptError.h"

namespace trel::host {

namespace {

// The interface version this host offers; a plug-in asking for more is
// refused, as the real host does.
constexpr int kInterfaceVersion = 12;

// Measures first, then writes. The first pass uses up ap, so the second needs its own copy. For
// "%d" with 12 the length is 2, and the extra byte is for the terminating null. A formatting error
// gives an empty string.
std::string Format(const char* fmt, va_list ap) {
  va_list again;
  va_copy(again, ap);
  const int n = std::vsnprintf(nullptr, 0, fmt, ap);
  std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(out.data(), out.size() + 1, fmt, again);
  va_end(again);
  return out;
}

}  // namespace

ScriptEnvironment::ScriptEnvironment(FrameOptions options) : options_(options) {
  // As the real host takes it: the function's name, its mode and whether
  // the mode replaces one already set.
  const char* params = "si[force]b";
  // Captures nothing, so that it converts to a plain function pointer; the environment arrives
  // through user_data instead.
  auto set_mode = [](AVSValue args, void* user_data, IScriptEnvironment* env) -> AVSValue {
    auto* self = static_cast<ScriptEnvironment*>(user_data);
    const int mode = args[1].AsInt();
    if (mode < MT_NICE_FILTER || mode > MT_SERIALIZED)
      env->ThrowError(
          "SetFilterMTMode: mode must be 1 (nice), 2 (multi-instance) or 3 (serialized), got %d",
          mode);
    std::lock_guard<std::mutex> hold(self->vars_lock_);
    // emplace leaves an existing entry alone. After mode 2, a call with mode 3 keeps 2 unless
    // force is true; an omitted force is undefined and reads as false.
    auto [it, added] = self->mt_modes_.emplace(args[0].AsString(), mode);
    if (!added && args[2].AsBool(false)) it->second = mode;
    return AVSValue();
  };
  host_functions_.push_back(
      {"SetFilterMTMode", params, ParseParameters("SetFilterMTMode", params), set_mode, this});
}

ScriptEnvironment::~ScriptEnvironment() {
  // Last registered runs first, while the variables are still there. The variables go next, before
  // the other members, since a clip held in one may still use them.
  for (auto it = at_exit_.rbegin(); it != at_exit_.rend(); ++it) it->first(it->second, this);
  vars_.clear();
}

char* ScriptEnvironment::SaveString(const char* s, int length) {
  // A negative length means s ends at its null; any other length is taken as it is.
  const size_t n = length < 0 ? std::strlen(s) : static_cast<size_t>(length);
  std::lock_guard<std::mutex> hold(strings_lock_);
  strings_.emplace_back(s, n);
  // Callers keep this pointer, so strings_ must be a container that does not move its elements as
  // it grows: a short string may store its characters inside the object itself.
  return strings_.back().data();
}

const char* ScriptEnvironment::SaveString(const std::string& s) {
  return SaveString(s.data(), static_cast<int>(s.size()));
}

char* ScriptEnvironment::Sprintf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  char* out = VSprintf(fmt, ap);
  va_end(ap);
  return out;
}

char* ScriptEnvironment::VSprintf(const char* fmt, va_list val) {
  const std::string s = Format(fmt, val);
  return SaveString(s.data(), static_cast<int>(s.size()));
}

void ScriptEnvironment::ThrowError(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  // The exception carries only a pointer, so the text has to be a saved string that outlives this
  // function.
  const char* msg = VSprintf(fmt, ap);
  va_end(ap);
  throw AvisynthError(msg);
}

void ScriptEnvironment::AddFunction(const char* name, const char* params, ApplyFunc apply,
                                    void* user_data) {
  try {
    // The parameter string is parsed before the entry is added, so a function with a bad one is
    // never registered. The error is noted instead of thrown through the plug-in, and only the
    // first is kept.
    functions_.push_back({name, params, ParseParameters(name, params), apply, user_data});
  } catch (const ScriptError& e) {
    if (registration_error_.empty()) registration_error_ = e.message();
  }
}

// Names match with case. Plug-in functions come before the host's own, so a plug-in can replace
// SetFilterMTMode, and of two entries with the same name in a list the earlier one wins.
const ScriptEnvironment::Function* ScriptEnvironment::Find(const std::string& name) const {
  for (const Function& f : functions_)
    if (f.name == name) return &f;
  for (const Function& f : host_functions_)
    if (f.name == name) return &f;
  return nullptr;
}

int ScriptEnvironment::MtMode(const std::string& name) const {
  std::lock_guard<std::mutex> hold(vars_lock_);
  auto it = mt_modes_.find(name);
  // 0 means no mode was set; SetFilterMTMode accepts only 1 to 3, so the two cannot be confused.
  return it == mt_modes_.end() ? 0 : it->second;
}

AVSValue ScriptEnvironment::Call(const std::string& name, const std::vector<AVSValue>& positional,
                                 const NamedArguments& named) {
  const Function* f = Find(name);
  if (!f) throw ScriptError("unknown function \"" + name + "\"");
  return Call(*f, positional, named);
}

AVSValue ScriptEnvironment::Call(const Function& f, const std::vector<AVSValue>& positional,
                                 const NamedArguments& named) {
  // The handler sees the array by pointer: it must outlive the call.
  const std::vector<AVSValue> args = DecodeArguments(f.name, f.parameters, positional, named);
  AVSValue result;
  try {
    // The handler gets one array value with an entry for every declared parameter, so it can index
    // optional ones without checking the count.
    result = f.apply(AVSValue(args.data(), static_cast<int>(args.size())), f.user_data, this);
  } catch (const AvisynthError& e) {
    throw ScriptError(e.msg ? e.msg : "");
  }
  // The real host releases every clip argument once more after a handler
  // returns, and plug-ins hold one reference against it; releasing it here
  // too keeps one plug-in binary right in both hosts. Like the real host, it
  // does not while a frame-time script runs (current_frame is defined then).
  if (GetVarDef("current_frame", AVSValue()).Defined()) return result;
  // Reached only when the handler returned: after an error, in decoding or in the handler, no
  // extra release takes place.
  for (const AVSValue& a : args)
    if (a.IsClip()) {
      if (IClip* c = a.AsClip().get()) c->Release();
    }
  return result;
}

AVSValue ScriptEnvironment::Invoke(const char* name, const AVSValue args,
                                   const char* const* arg_names) {
  const Function* f = Find(name);
  // An unknown name raises NotFound rather than an AvisynthError, so a plug-in can tell a missing
  // function from a failed call.
  if (!f) throw NotFound();
  std::vector<AVSValue> positional;
  NamedArguments named;
  for (int i = 0; i < args.ArraySize(); ++i) {
    // Values without a name keep their order as positional arguments. A clip and 5 with the names
    // null and "width" give one positional clip and width = 5.
    if (arg_names && arg_names[i])
      named.emplace_back(arg_names[i], args[i]);
    else
      positional.push_back(args[i]);
  }
  try {
    return Call(*f, positional, named);
  } catch (const ScriptError& e) {
    // The message is saved because e and its text are gone once this handler is left.
    throw AvisynthError(SaveString(e.message()));
  }
}

AVSValue ScriptEnvironment::GetVar(const char* name) {
  std::lock_guard<std::mutex> hold(vars_lock_);
  auto it = vars_.find(name);
  if (it == vars_.end()) throw NotFound();
  return it->second;
}

AVSValue ScriptEnvironment::GetVarDef(const char* name, const AVSValue& def) {
  std::lock_guard<std::mutex> hold(vars_lock_);
  auto it = vars_.find(name);
  // Unlike GetVar, a missing name gives def here. Either way the value is copied while the lock is
  // held.
  return it == vars_.end() ? def : it->second;
}

bool ScriptEnvironment::SetVar(const char* name, const AVSValue& val) {
  std::lock_guard<std::mutex> hold(vars_lock_);
  auto [it, added] = vars_.insert_or_assign(name, val);
  (void)it;
  // True only when the name is new; overwriting a value returns false.
  return added;
}

bool ScriptEnvironment::SetGlobalVar(const char* name, const AVSValue& val) {
  // There is a single set of variables, so a global is the same as any other.
  return SetVar(name, val);
}

PVideoFrame ScriptEnvironment::NewVideoFrame(const VideoInfo& vi, int align) {
  if (vi.pixel_type != CS_BGR32 && vi.pixel_type != CS_BGR64)
    ThrowError("NewVideoFrame: only RGB32 and RGB64 frames are supported");
  if (vi.width <= 0 || vi.height <= 0 || vi.width > (1 << 16) || vi.height > (1 << 16))
    ThrowError("NewVideoFrame: frame size %dx%d is out of range", vi.width, vi.height);
  const int row_size = vi.BytesFromPixels(vi.width);
  // As the real host: rows aligned to at least 64 bytes whatever is asked.
  const int wanted = align < 0 ? -align : align;
  // The sign of align is dropped and 64 is the least: 16 gives 64, and both 128 and -128 give 128.
  const int a = wanted > 64 ? wanted : 64;
  // Rounds the row and its extra bytes up to a multiple of a. A row of 400 with a = 64 gives 448,
  // and with 100 extra bytes it gives 512.
  const int pitch = (row_size + options_.extra_pitch + a - 1) / a * a;
  return frames_.New(row_size, vi.height, pitch, options_.fill, vi.pixel_type);
}

// Returns false when the frame was already writable and stays in place, true when *pvf was
// replaced by a copy. src refers to *pvf itself, so the old frame lives until the assignment after
// the copying, and src must not be used as the old frame after that.
bool ScriptEnvironment::MakeWritable(PVideoFrame* pvf) {
  const PVideoFrame& src = *pvf;
  if (src->IsWritable()) return false;
  PVideoFrame copy =
      frames_.New(src->GetRowSize(), src->GetHeight(), src->GetPitch(), {}, src->pixel_type);
  BitBlt(copy->GetWritePtr(), copy->GetPitch(), src->GetReadPtr(), src->GetPitch(),
         src->GetRowSize(), src->GetHeight());
  *pvf = copy;
  return true;
}

void ScriptEnvironment::BitBlt(BYTE* dstp, int dst_pitch, const BYTE* srcp, int src_pitch,
                               int row_size, int height) {
  if (row_size < 0 || height < 0) ThrowError("BitBlt: negative row size or height");
  // Copies row by row, so bytes past row_size in the target stay untouched. Widening k first keeps
  // the offset from overflowing int and lets a negative pitch walk backwards. The two areas must
  // not overlap, as memcpy requires.
  for (int k = 0; k < height; ++k)
    std::memcpy(dstp + static_cast<ptrdiff_t>(k) * dst_pitch,
                srcp + static_cast<ptrdiff_t>(k) * src_pitch, static_cast<size_t>(row_size));
}

void ScriptEnvironment::AtExit(ShutdownFunc function, void* user_data) {
  at_exit_.emplace_back(function, user_data);
}

void ScriptEnvironment::CheckVersion(int version) {
  // Versions up to and including 12 pass; 13 is refused.
  if (version > kInterfaceVersion)
    ThrowError("Plugin was designed for a later version of the host (%d)", version);
}

PVideoFrame ScriptEnvironment::Subframe(PVideoFrame src, int rel_offset, int new_pitch,
                                        int new_row_size, int new_height) {
  return frames_.View(src, rel_offset, new_pitch, new_row_size, new_height);
}

PVideoFrame ScriptEnvironment::SubframePlanar(PVideoFrame src, int rel_offset, int new_pitch,
                                              int new_row_size, int new_height, int, int, int) {
  // The plane arguments are ignored: NewVideoFrame makes only packed RGB frames, which have a
  // single plane.
  return Subframe(src, rel_offset, new_pitch, new_row_size, new_height);
}

// Returns 0 on success and 1 on failure. The working directory belongs to the whole process, so
// the change reaches every thread.
int ScriptEnvironment::SetWorkingDir(const char* newdir) { return chdir(newdir) == 0 ? 0 : 1; }

}  // namespace trel::host
