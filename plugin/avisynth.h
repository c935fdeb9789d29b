// The frame server's binary interface as a plug-in with the entry
// AvisynthPluginInit2 sees it on x86-64 Linux: the environment's 30 slots,
// clips, frames and script values, with the host's layouts, widths and
// inline counting. Our host implements the same header, so one libtrel.so
// runs in both. Every size and offset is pinned by static_asserts below.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <type_traits>

typedef unsigned char BYTE;

enum {
  CS_BGR24 = 0x50000001,
  CS_BGR32 = 0x50000002,
  // B, G, R, A as 16-bit little-endian samples, rows bottom-up like RGB32.
  CS_BGR64 = 0x50010002,
  CS_YUY2 = 0x60000004,
  CS_YV12 = 0xA0000008,
};
enum { IT_BFF = 1, IT_TFF = 2, IT_FIELDBASED = 4 };
// How the host may run a function's clips on several threads, as
// SetFilterMTMode takes it. 0 is no mode: the host crashes on it.
enum MtMode { MT_NICE_FILTER = 1, MT_MULTI_INSTANCE = 2, MT_SERIALIZED = 3 };

// The host neither clears nor checks a description: every clip sets every
// field itself.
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

  // Bytes that `pixels` pixels take in a row: 8 each for CS_BGR64, 4 for
  // CS_BGR32 (the only types trel makes).
  int BytesFromPixels(int pixels) const { return pixels * (pixel_type == CS_BGR64 ? 8 : 4); }
};

// The one error class that may cross the boundary, matched by its name on
// both sides. The message must outlive the throw: static text or text from
// SaveString.
class AvisynthError {
 public:
  AvisynthError(const char* m) : msg(m) {}  // NOLINT: thrown from a message
  const char* const msg;
};

class IClip;
class IScriptEnvironment;

// A frame's memory, owned and recycled by the host: its count is the number
// of frames on it, and a count of 0 means free. The plug-in never makes,
// copies or deletes one.
struct VideoFrameBuffer {
  BYTE* data;
  int data_size;
  long sequence_number;
  long refcount;
  void* device;
};

// A view into a buffer, owned and recycled by the host. It has no virtual
// slots; the plug-in only counts it and reads it. For CS_BGR32 the row at
// GetReadPtr() is the picture's bottom row.
struct VideoFrame {
  long refcount;
  VideoFrameBuffer* vfb;
  int offset;
  int pitch;
  int row_size;
  int height;
  int offsetU, offsetV, pitchUV, row_sizeUV, heightUV;
  int offsetA, pitchA, row_sizeA;
  void* properties;
  int pixel_type;

  void AddRef() { __atomic_add_fetch(&refcount, 1, __ATOMIC_SEQ_CST); }
  // The buffer is read first: once the frame's count is 0 the host may hand
  // the frame to another thread.
  void Release() {
    VideoFrameBuffer* buffer = vfb;
    if (__atomic_sub_fetch(&refcount, 1, __ATOMIC_SEQ_CST) == 0)
      __atomic_sub_fetch(&buffer->refcount, 1, __ATOMIC_SEQ_CST);
  }

  int GetPitch() const { return pitch; }
  int GetRowSize() const { return row_size; }
  int GetHeight() const { return height; }
  int GetOffset() const { return offset; }
  VideoFrameBuffer* GetFrameBuffer() const { return vfb; }
  const BYTE* GetReadPtr() const { return vfb->data + offset; }
  bool IsWritable() const {
    return __atomic_load_n(&refcount, __ATOMIC_SEQ_CST) == 1 &&
           __atomic_load_n(&vfb->refcount, __ATOMIC_SEQ_CST) == 1;
  }
  // Null unless this is the frame's only holder: frames from a child are
  // shared with the host's cache.
  BYTE* GetWritePtr() const {
    if (!IsWritable()) return nullptr;
    __atomic_add_fetch(&vfb->sequence_number, 1, __ATOMIC_SEQ_CST);
    return vfb->data + offset;
  }
};

// A counted reference to a clip or a frame: one pointer, and a written-out
// copy and destructor so that calls pass it by hidden pointer as the host
// does.
template <class T>
class CountedRef {
 public:
  CountedRef() : p_(nullptr) {}
  // Implicit by design, as the host's: a raw pointer is taken and counted.
  CountedRef(T* p) : p_(p) {  // NOLINT(google-explicit-constructor)
    if (p_) p_->AddRef();
  }
  CountedRef(const CountedRef& o) : p_(o.p_) {
    if (p_) p_->AddRef();
  }
  CountedRef& operator=(const CountedRef& o) {
    T* old = p_;
    if (o.p_) o.p_->AddRef();
    p_ = o.p_;
    if (old) old->Release();
    return *this;
  }
  ~CountedRef() {
    if (p_) p_->Release();
  }

  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  T* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_;
};

using PVideoFrame = CountedRef<VideoFrame>;

// A clip. The virtual operations stand in the host's slot order, the
// destructor's two slots last; the count sits right after the vptr.
class IClip {
 public:
  IClip() : refcount_(0) {}
  IClip(const IClip&) = delete;
  IClip& operator=(const IClip&) = delete;

  virtual int GetVersion() = 0;
  virtual PVideoFrame GetFrame(int n, IScriptEnvironment* env) = 0;
  virtual bool GetParity(int n) = 0;
  virtual void GetAudio(void* buf, int64_t start, int64_t count, IScriptEnvironment* env) = 0;
  virtual int SetCacheHints(int cachehints, int frame_range) = 0;
  virtual const VideoInfo& GetVideoInfo() = 0;
  virtual ~IClip() {}

  void AddRef() { __atomic_add_fetch(&refcount_, 1, __ATOMIC_SEQ_CST); }
  // Whichever side takes the count to 0 deletes through the clip's own
  // deleting destructor, so a clip is freed by the library that made it.
  void Release() {
    if (__atomic_sub_fetch(&refcount_, 1, __ATOMIC_SEQ_CST) == 0) delete this;
  }

 private:
  long refcount_;
  friend struct InterfaceLayout;
};

using PClip = CountedRef<IClip>;

// A script value: 'v' undefined, 'c' clip, 'b' bool, 'i' int, 'f' float,
// 's' string, 'a' array, 'l' 64-bit int, 'd' double, 'n' function. Strings
// and arrays point at storage their maker keeps alive; arrays are never
// freed through a value.
class AVSValue {
 public:
  AVSValue() { Set('v'); }
  // Implicit by design, as the host's: a value is built from what it holds.
  // NOLINTBEGIN(google-explicit-constructor)
  AVSValue(IClip* c) {
    Set('c');
    clip_ = c;
    if (c) c->AddRef();
  }
  AVSValue(const PClip& c) : AVSValue(c.get()) {}
  AVSValue(bool b) {
    Set('b');
    boolean_ = b;
  }
  AVSValue(int i) {
    Set('i');
    integer_ = i;
  }
  AVSValue(float f) {
    Set('f');
    floating_ = f;
  }
  AVSValue(double f) {
    Set('f');
    floating_ = static_cast<float>(f);
  }
  AVSValue(const char* s) {
    Set('s');
    string_ = s;
  }
  // NOLINTEND(google-explicit-constructor)
  AVSValue(const AVSValue* a, int size) {
    Set('a');
    array_ = a;
    array_size_ = static_cast<short>(size);
  }
  AVSValue(const AVSValue& o) { Copy(o); }
  AVSValue& operator=(const AVSValue& o) {
    IClip* old = IsClip() ? clip_ : nullptr;
    Copy(o);
    if (old) old->Release();
    return *this;
  }
  ~AVSValue() {
    if (IsClip() && clip_) clip_->Release();
  }

  char GetType() const { return static_cast<char>(type_); }
  bool Defined() const { return type_ != 'v'; }
  bool IsClip() const { return type_ == 'c'; }
  bool IsBool() const { return type_ == 'b'; }
  bool IsInt() const { return type_ == 'i' || type_ == 'l'; }
  // Numbers of every width are floats as well.
  bool IsFloat() const { return type_ == 'f' || type_ == 'd' || IsInt(); }
  bool IsString() const { return type_ == 's'; }
  bool IsArray() const { return type_ == 'a'; }

  PClip AsClip() const { return IsClip() ? PClip(clip_) : PClip(); }
  bool AsBool(bool def) const { return IsBool() ? boolean_ : def; }
  bool AsBool() const { return AsBool(false); }
  int AsInt(int def) const {
    if (type_ == 'i') return integer_;
    if (type_ == 'l') return static_cast<int>(long_);
    return def;
  }
  int AsInt() const { return AsInt(0); }
  float AsFloat(float def) const {
    switch (type_) {
      case 'f': return floating_;
      case 'd': return static_cast<float>(double_);
      case 'i': return static_cast<float>(integer_);
      case 'l': return static_cast<float>(long_);
      default: return def;
    }
  }
  float AsFloat() const { return AsFloat(0.0f); }
  const char* AsString(const char* def) const { return IsString() ? string_ : def; }
  const char* AsString() const { return AsString(nullptr); }

  int ArraySize() const { return IsArray() ? array_size_ : 1; }
  const AVSValue& operator[](int i) const {
    return IsArray() && i >= 0 && i < array_size_ ? array_[i] : *this;
  }

 private:
  // The host clears all 8 bytes of the union before storing a smaller
  // member; so do we.
  void Set(char type) {
    type_ = type;
    array_size_ = 0;
    long_ = 0;
  }
  void Copy(const AVSValue& o) {
    if (o.IsClip() && o.clip_) o.clip_->AddRef();
    type_ = o.type_;
    array_size_ = o.array_size_;
    long_ = o.long_;
  }

  short type_;
  short array_size_;
  union {
    IClip* clip_;
    bool boolean_;
    int integer_;
    float floating_;
    const char* string_;
    const AVSValue* array_;
    int64_t long_;
    double double_;
  };
  friend struct InterfaceLayout;
};

// The environment the host hands to every call: exactly these 30 slots, in
// this order, the destructor's two first. The plug-in never deletes it.
class IScriptEnvironment {
 protected:
  virtual ~IScriptEnvironment() {}

 public:
  // Thrown by Invoke for an unknown function and by GetVar for an unset
  // variable.
  class NotFound {};

  typedef AVSValue (*ApplyFunc)(AVSValue args, void* user_data, IScriptEnvironment* env);
  typedef void (*ShutdownFunc)(void* user_data, IScriptEnvironment* env);

  virtual int GetCPUFlags() = 0;                                 // 2
  virtual char* SaveString(const char* s, int length = -1) = 0;  // 3
  virtual char* Sprintf(const char* fmt, ...) = 0;               // 4
  virtual char* VSprintf(const char* fmt, va_list val) = 0;      // 5
  // Raises AvisynthError with the formatted message; never returns.
  [[noreturn]] virtual void ThrowError(const char* fmt, ...) = 0;  // 6
  virtual void AddFunction(const char* name, const char* params, ApplyFunc apply,
                           void* user_data) = 0;      // 7
  virtual bool FunctionExists(const char* name) = 0;  // 8
  virtual AVSValue Invoke(const char* name, const AVSValue args,
                          const char* const* arg_names = nullptr) = 0;         // 9
  virtual AVSValue GetVar(const char* name) = 0;                               // 10
  virtual bool SetVar(const char* name, const AVSValue& val) = 0;              // 11
  virtual bool SetGlobalVar(const char* name, const AVSValue& val) = 0;        // 12
  virtual void PushContext(int level = 0) = 0;                                 // 13
  virtual void PopContext() = 0;                                               // 14
  virtual PVideoFrame NewVideoFrame(const VideoInfo& vi, int align = 16) = 0;  // 15
  virtual bool MakeWritable(PVideoFrame* pvf) = 0;                             // 16
  virtual void BitBlt(BYTE* dstp, int dst_pitch, const BYTE* srcp, int src_pitch, int row_size,
                      int height) = 0;                              // 17
  virtual void AtExit(ShutdownFunc function, void* user_data) = 0;  // 18
  virtual void CheckVersion(int version = 2) = 0;                   // 19
  virtual PVideoFrame Subframe(PVideoFrame src, int rel_offset, int new_pitch, int new_row_size,
                               int new_height) = 0;    // 20
  virtual int SetMemoryMax(int mem) = 0;               // 21
  virtual int SetWorkingDir(const char* newdir) = 0;   // 22
  virtual void* ManageCache(int key, void* data) = 0;  // 23
  virtual bool PlanarChromaAlignment(int key) = 0;     // 24
  virtual PVideoFrame SubframePlanar(PVideoFrame src, int rel_offset, int new_pitch,
                                     int new_row_size, int new_height, int rel_offsetU,
                                     int rel_offsetV, int new_pitchUV) = 0;  // 25
  virtual void DeleteScriptEnvironment() = 0;                                // 26
  virtual void ApplyMessage(PVideoFrame* frame, const VideoInfo& vi, const char* message, int size,
                            int textcolor, int halocolor, int bgcolor) = 0;            // 27
  virtual const void* GetAVSLinkage() = 0;                                             // 28
  virtual AVSValue GetVarDef(const char* name, const AVSValue& def = AVSValue()) = 0;  // 29
};

// A filter with one child clip whose description it starts from; each
// operation passes through to the child unless a subclass says otherwise.
class GenericVideoFilter : public IClip {
 public:
  explicit GenericVideoFilter(PClip c) : child(c), vi(c->GetVideoInfo()) {}

  int GetVersion() override { return 2; }
  PVideoFrame GetFrame(int n, IScriptEnvironment* env) override { return child->GetFrame(n, env); }
  bool GetParity(int n) override { return child->GetParity(n); }
  void GetAudio(void* buf, int64_t start, int64_t count, IScriptEnvironment* env) override {
    child->GetAudio(buf, start, count, env);
  }
  int SetCacheHints(int, int) override { return 0; }
  const VideoInfo& GetVideoInfo() override { return vi; }

 protected:
  PClip child;
  VideoInfo vi;
};

// The one function a plug-in exports; returns the plug-in's description.
extern "C" const char* AvisynthPluginInit2(IScriptEnvironment* env);
using PluginInitFunc = const char* (*)(IScriptEnvironment* env);

// The host's sizes and offsets. A change here breaks every call across the
// boundary. IClip has a vptr, so its offset is the compiler's, not the
// language's, promise; the Itanium ABI fixes it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
struct InterfaceLayout {
  static_assert(sizeof(AVSValue) == 16 && alignof(AVSValue) == 8, "AVSValue is 16 bytes");
  static_assert(offsetof(AVSValue, type_) == 0 && sizeof(AVSValue::type_) == 2, "type");
  static_assert(offsetof(AVSValue, array_size_) == 2 && sizeof(AVSValue::array_size_) == 2,
                "array_size");
  static_assert(offsetof(AVSValue, clip_) == 8 && offsetof(AVSValue, long_) == 8, "union");
  static_assert(!std::is_trivially_copyable<AVSValue>::value, "passed by hidden pointer");

  static_assert(sizeof(IClip) == 16, "IClip is a vptr and a count");
  static_assert(offsetof(IClip, refcount_) == 8 && sizeof(IClip::refcount_) == 8, "clip count");

  static_assert(sizeof(PClip) == 8 && sizeof(PVideoFrame) == 8, "one pointer each");
  static_assert(!std::is_trivially_copyable<PClip>::value, "passed by hidden pointer");
  static_assert(!std::is_trivially_copyable<PVideoFrame>::value, "passed by hidden pointer");

  static_assert(sizeof(VideoFrame) == 80 && !std::is_polymorphic<VideoFrame>::value, "frame");
  static_assert(offsetof(VideoFrame, refcount) == 0 && sizeof(VideoFrame::refcount) == 8, "");
  static_assert(offsetof(VideoFrame, vfb) == 8, "frame buffer");
  static_assert(offsetof(VideoFrame, offset) == 16 && offsetof(VideoFrame, pitch) == 20 &&
                    offsetof(VideoFrame, row_size) == 24 && offsetof(VideoFrame, height) == 28,
                "frame geometry");
  static_assert(offsetof(VideoFrame, offsetU) == 32 && offsetof(VideoFrame, offsetV) == 36 &&
                    offsetof(VideoFrame, pitchUV) == 40 && offsetof(VideoFrame, row_sizeUV) == 44 &&
                    offsetof(VideoFrame, heightUV) == 48 && offsetof(VideoFrame, offsetA) == 52 &&
                    offsetof(VideoFrame, pitchA) == 56 && offsetof(VideoFrame, row_sizeA) == 60,
                "planes");
  static_assert(offsetof(VideoFrame, properties) == 64 && offsetof(VideoFrame, pixel_type) == 72,
                "host-only fields");

  static_assert(sizeof(VideoFrameBuffer) == 40, "buffer");
  static_assert(offsetof(VideoFrameBuffer, data) == 0 &&
                    offsetof(VideoFrameBuffer, data_size) == 8 &&
                    offsetof(VideoFrameBuffer, sequence_number) == 16 &&
                    offsetof(VideoFrameBuffer, refcount) == 24 &&
                    offsetof(VideoFrameBuffer, device) == 32,
                "buffer fields");
  static_assert(sizeof(VideoFrameBuffer::refcount) == 8 &&
                    sizeof(VideoFrameBuffer::sequence_number) == 8,
                "8-byte counts");

  static_assert(sizeof(VideoInfo) == 48 && alignof(VideoInfo) == 8, "description");
  static_assert(offsetof(VideoInfo, width) == 0 && offsetof(VideoInfo, height) == 4 &&
                    offsetof(VideoInfo, fps_numerator) == 8 &&
                    offsetof(VideoInfo, fps_denominator) == 12 &&
                    offsetof(VideoInfo, num_frames) == 16 &&
                    offsetof(VideoInfo, pixel_type) == 20 &&
                    offsetof(VideoInfo, audio_samples_per_second) == 24 &&
                    offsetof(VideoInfo, sample_type) == 28 &&
                    offsetof(VideoInfo, num_audio_samples) == 32 &&
                    offsetof(VideoInfo, nchannels) == 40 && offsetof(VideoInfo, image_type) == 44,
                "description fields");

  static_assert(sizeof(AvisynthError) == 8 && !std::is_polymorphic<AvisynthError>::value,
                "error: one message pointer");
  static_assert(sizeof(IScriptEnvironment) == 8, "environment: a vptr only");
};
#pragma GCC diagnostic pop
