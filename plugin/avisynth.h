// The frame server's interface as the plug-in sees it: clips, frames, script
// values and the environment. Only the names declared here cross between the
// plug-in and a host; a host implements IScriptEnvironment and VideoFrame.
#pragma once

#include <atomic>
#include <cstdint>

enum { CS_BGR32 = 0x50000002 };
enum { IT_FIELDBASED = 4 };

struct VideoInfo {
  int width = 0;
  int height = 0;
  unsigned fps_numerator = 0;
  unsigned fps_denominator = 0;
  int num_frames = 0;
  int pixel_type = 0;
  int audio_samples_per_second = 0;
  int sample_type = 0;
  int64_t num_audio_samples = 0;
  int nchannels = 0;
  int image_type = 0;
};

class IScriptEnvironment;

// Shared ownership by an intrusive count, so that a clip or frame made on
// one side of the library boundary can be released on the other. The count
// adds no virtual slot: Derived's own virtual destructor, declared after its
// operations, does the deleting.
template <class Derived>
class RefCounted {
 public:
  void AddRef() { count_.fetch_add(1, std::memory_order_relaxed); }
  void Release() {
    if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete static_cast<Derived*>(this);
  }

 protected:
  RefCounted() = default;
  ~RefCounted() = default;
  RefCounted(const RefCounted&) = delete;
  RefCounted& operator=(const RefCounted&) = delete;

 private:
  std::atomic<int> count_{0};
};

template <class T>
class CountedRef {
 public:
  CountedRef() = default;
  CountedRef(T* p) : p_(p) { if (p_) p_->AddRef(); }  // NOLINT: implicit by design
  CountedRef(const CountedRef& o) : CountedRef(o.p_) {}
  CountedRef(CountedRef&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  CountedRef& operator=(CountedRef o) noexcept {
    T* t = p_;
    p_ = o.p_;
    o.p_ = t;
    return *this;
  }
  ~CountedRef() { if (p_) p_->Release(); }

  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  T* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

// A frame's pixel buffer, owned by the host. Rows are GetPitch() bytes apart
// and GetRowSize() bytes long; for CS_BGR32 the first row is the bottom one.
class VideoFrame : public RefCounted<VideoFrame> {
 public:
  const uint8_t* GetReadPtr() const { return data_; }
  uint8_t* GetWritePtr() { return data_; }
  int GetPitch() const { return pitch_; }
  int GetRowSize() const { return row_size_; }
  int GetHeight() const { return height_; }
  virtual ~VideoFrame() = default;

 protected:
  VideoFrame(uint8_t* data, int pitch, int row_size, int height)
      : data_(data), pitch_(pitch), row_size_(row_size), height_(height) {}

 private:
  uint8_t* data_;
  int pitch_;
  int row_size_;
  int height_;
};

using PVideoFrame = CountedRef<VideoFrame>;

// A clip. The virtual operations stand in the host's slot order.
class IClip : public RefCounted<IClip> {
 public:
  virtual int GetVersion() = 0;
  virtual PVideoFrame GetFrame(int n, IScriptEnvironment* env) = 0;
  virtual bool GetParity(int n) = 0;
  virtual void GetAudio(void* buf, int64_t start, int64_t count,
                        IScriptEnvironment* env) = 0;
  virtual void SetCacheHints(int cachehints, int frame_range) = 0;
  virtual const VideoInfo& GetVideoInfo() = 0;
  virtual ~IClip() = default;
};

using PClip = CountedRef<IClip>;

// A script value: undefined ('v'), clip ('c'), integer ('i'), string ('s')
// or array ('a'). Strings and arrays point at storage the host keeps alive
// for as long as the value may be used.
class AVSValue {
 public:
  AVSValue() = default;
  AVSValue(const PClip& c) : type_('c'), clip_(c.get()) { Hold(); }  // NOLINT
  AVSValue(IClip* c) : type_('c'), clip_(c) { Hold(); }              // NOLINT
  AVSValue(int i) : type_('i'), integer_(i) {}                        // NOLINT
  AVSValue(const char* s) : type_('s'), string_(s) {}                // NOLINT
  AVSValue(const AVSValue* a, int size) : type_('a'), array_(a), size_(size) {}
  AVSValue(const AVSValue& o) { Assign(o); }
  AVSValue& operator=(const AVSValue& o) {
    if (this != &o) {
      Drop();
      Assign(o);
    }
    return *this;
  }
  ~AVSValue() { Drop(); }

  char GetType() const { return type_; }
  bool Defined() const { return type_ != 'v'; }
  bool IsClip() const { return type_ == 'c'; }
  bool IsInt() const { return type_ == 'i'; }
  bool IsString() const { return type_ == 's'; }
  bool IsArray() const { return type_ == 'a'; }

  PClip AsClip() const { return IsClip() ? PClip(clip_) : PClip(); }
  int AsInt(int def) const { return IsInt() ? integer_ : def; }
  int AsInt() const { return AsInt(0); }
  const char* AsString(const char* def) const { return IsString() ? string_ : def; }
  const char* AsString() const { return AsString(nullptr); }

  int ArraySize() const { return IsArray() ? size_ : 1; }
  const AVSValue& operator[](int i) const { return IsArray() ? array_[i] : *this; }

 private:
  void Hold() {
    if (clip_) clip_->AddRef();
  }
  void Drop() {
    if (type_ == 'c' && clip_) clip_->Release();
    type_ = 'v';
  }
  void Assign(const AVSValue& o) {
    type_ = o.type_;
    size_ = o.size_;
    switch (type_) {
      case 'c': clip_ = o.clip_; Hold(); break;
      case 'i': integer_ = o.integer_; break;
      case 's': string_ = o.string_; break;
      case 'a': array_ = o.array_; break;
      default: break;
    }
  }

  char type_ = 'v';
  union {
    IClip* clip_;
    int integer_;
    const char* string_;
    const AVSValue* array_ = nullptr;
  };
  int size_ = 0;
};

class IScriptEnvironment {
 public:
  using ApplyFunc = AVSValue (*)(AVSValue args, void* user_data,
                                 IScriptEnvironment* env);

  virtual void AddFunction(const char* name, const char* params,
                           ApplyFunc apply, void* user_data) = 0;
  // Raises a script error carrying the formatted message; never returns.
  [[noreturn]] virtual void ThrowError(const char* fmt, ...) = 0;
  virtual PVideoFrame NewVideoFrame(const VideoInfo& vi, int align) = 0;

 protected:
  ~IScriptEnvironment() = default;
};

// A filter with one child clip whose description it starts from; each
// operation passes through to the child unless a subclass says otherwise.
class GenericVideoFilter : public IClip {
 public:
  explicit GenericVideoFilter(PClip child)
      : child(child), vi(child->GetVideoInfo()) {}

  int GetVersion() override { return 2; }
  PVideoFrame GetFrame(int n, IScriptEnvironment* env) override {
    return child->GetFrame(n, env);
  }
  bool GetParity(int n) override { return child->GetParity(n); }
  void GetAudio(void* buf, int64_t start, int64_t count,
                IScriptEnvironment* env) override {
    child->GetAudio(buf, start, count, env);
  }
  void SetCacheHints(int cachehints, int frame_range) override {
    child->SetCacheHints(cachehints, frame_range);
  }
  const VideoInfo& GetVideoInfo() override { return vi; }

 protected:
  PClip child;
  VideoInfo vi;
};

// The one function a plug-in exports; returns the plug-in's description.
extern "C" const char* AvisynthPluginInit2(IScriptEnvironment* env);
using PluginInitFunc = const char* (*)(IScriptEnvironment* env);
