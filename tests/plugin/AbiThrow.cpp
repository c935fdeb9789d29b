// The C++ half of the C test host: what C cannot do. The error class is
// declared here from its measured layout (one message pointer, no vtable),
// not taken from the project's header; it matches the plug-in's by name.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

struct AvisynthError {
  const char* msg;
};

// Matched by its name, as the error class is.
struct IScriptEnvironment {
  struct NotFound {};
};

namespace {

// Messages stay valid until the program ends, as the host's string store.
const char* Keep(const char* text) {
  static char store[64][1024];
  static int next = 0;
  char* slot = store[next++ % 64];
  std::snprintf(slot, sizeof store[0], "%s", text);
  return slot;
}

struct Value16 {
  unsigned char bytes[16];
};

}  // namespace

extern "C" [[noreturn]] void abi_throw_error(void*, const char* fmt, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  throw AvisynthError{Keep(buf)};
}

// The C half's answer to Invoke: 0 when it filled *result, 1 for a
// function this host does not have.
extern "C" int abi_host_invoke(const char* name, const Value16* args, const char* const* arg_names,
                               Value16* result);

// Slot 9, Invoke(result, env, name, &args, arg_names): the host's NotFound
// for an unknown function, as the real host raises it.
extern "C" Value16* abi_invoke(Value16* result, void*, const char* name, const Value16* args,
                               const char* const* arg_names) {
  if (abi_host_invoke(name, args, arg_names, result) != 0) throw IScriptEnvironment::NotFound{};
  return result;
}

// 0 when the call returns, 1 when it raised the host's error, whose text
// goes to *error. Anything else leaving the plug-in is a fault.
template <class Call>
int Catching(Call call, const char** error) {
  try {
    call();
    return 0;
  } catch (const AvisynthError& e) {
    *error = e.msg;
    return 1;
  } catch (...) {
    std::fprintf(stderr, "abi_host: an exception other than AvisynthError left the plug-in\n");
    std::abort();
  }
}

extern "C" int abi_call_apply(void* apply, Value16* result, Value16* args, void* env,
                              const char** error) {
  // rdi = result slot, rsi = &args, rdx = user data, rcx = env.
  auto fn = reinterpret_cast<void (*)(Value16*, Value16*, void*, void*)>(apply);
  return Catching([&] { fn(result, args, nullptr, env); }, error);
}

extern "C" int abi_call_get_frame(void* get_frame, void** result, void* clip, int n, void* env,
                                  const char** error) {
  // rdi = result slot, rsi = the clip, edx = n, rcx = env.
  auto fn = reinterpret_cast<void (*)(void**, void*, int, void*)>(get_frame);
  return Catching([&] { fn(result, clip, n, env); }, error);
}
