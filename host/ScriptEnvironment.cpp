#include "host/ScriptEnvironment.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "host/ArgumentDecoder.h"
#include "host/ScriptError.h"

namespace {

// A frame whose buffer this host owns: rows start 16-byte aligned.
class HostFrame : public VideoFrame {
 public:
  static HostFrame* Make(int row_size, int height, int pitch, std::optional<uint8_t> fill) {
    const size_t bytes = static_cast<size_t>(pitch) * static_cast<size_t>(height);
    auto* data = static_cast<uint8_t*>(std::aligned_alloc(16, bytes == 0 ? 16 : bytes));
    if (!data) throw std::bad_alloc();
    if (fill) {
      std::memset(data, *fill, bytes);
    } else if (pitch > row_size) {
      for (int k = 0; k < height; ++k)
        std::memset(data + static_cast<size_t>(k) * pitch + row_size, 0,
                    static_cast<size_t>(pitch - row_size));
    }
    return new HostFrame(data, pitch, row_size, height);
  }
  ~HostFrame() override { std::free(GetWritePtr()); }

 private:
  HostFrame(uint8_t* data, int pitch, int row_size, int height)
      : VideoFrame(data, pitch, row_size, height) {}
};

}  // namespace

void ScriptEnvironment::AddFunction(const char* name, const char* params, ApplyFunc apply,
                                    void* user_data) {
  functions_.push_back({name, params, apply, user_data});
}

void ScriptEnvironment::ThrowError(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  char buf[4096];
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  throw ScriptError(buf);
}

PVideoFrame ScriptEnvironment::NewVideoFrame(const VideoInfo& vi, int align) {
  if (vi.pixel_type != CS_BGR32) ThrowError("NewVideoFrame: only RGB32 frames are supported");
  if (vi.width <= 0 || vi.height <= 0 || vi.width > (1 << 16) || vi.height > (1 << 16))
    ThrowError("NewVideoFrame: frame size %dx%d is out of range", vi.width, vi.height);
  const int row_size = vi.width * 4;
  const int a = align > 16 ? align : 16;
  const int pitch = (row_size + options_.extra_pitch + a - 1) / a * a;
  return HostFrame::Make(row_size, vi.height, pitch, options_.fill);
}

const ScriptEnvironment::Function* ScriptEnvironment::Find(const std::string& name) const {
  for (const Function& f : functions_)
    if (f.name == name) return &f;
  return nullptr;
}

AVSValue ScriptEnvironment::Invoke(const std::string& name,
                                   const std::vector<AVSValue>& positional,
                                   const std::vector<std::pair<std::string, AVSValue>>& named) {
  const Function* f = Find(name);
  if (!f) throw ScriptError("unknown function \"" + name + "\"");
  // The handler sees the array by pointer: it must outlive the call.
  const std::vector<AVSValue> args = DecodeArguments(f->name, f->params, positional, named);
  return f->apply(AVSValue(args.data(), static_cast<int>(args.size())), f->user_data, this);
}

const char* ScriptEnvironment::SaveString(const std::string& s) {
  strings_.push_back(s);
  return strings_.back().c_str();
}
