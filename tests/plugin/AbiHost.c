/* A host written from the interface's measured layout alone, in C, without
 * the project's header: the environment's 30 slots are laid out by hand,
 * script values are 16-byte records built byte by byte, frames and buffers
 * are this host's own. It loads libtrel.so, checks what the entry
 * registers and the thread modes it declares (also to a host without
 * SetFilterMTMode), calls each function's handler at script time and at
 * frame time (counting the input's references), takes frames through the
 * clips' slots and compares their pixels with `trel raw`. If the header
 * drifts from this layout, this program fails.
 *
 * Usage: abi_host LIBTREL TREL WORKDIR
 *
 * C cannot throw or catch, so the two places that must (ThrowError, and
 * calls into the plug-in that may raise) live in AbiThrow.cpp. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

/* ---- Layouts ---------------------------------------------------------- */

struct value {
  short type;
  short array_size;
  int pad;
  union {
    void* clip;
    unsigned char boolean;
    int integer;
    float floating;
    const char* string;
    const struct value* array;
    int64_t longlong;
    double dbl;
  } u;
};

struct info {
  int width, height;
  unsigned fps_numerator, fps_denominator;
  int num_frames, pixel_type, audio_samples_per_second, sample_type;
  int64_t num_audio_samples;
  int nchannels, image_type;
};

struct buffer {
  unsigned char* data;
  int data_size;
  long sequence_number;
  long refcount;
  void* device;
};

struct frame {
  long refcount;
  struct buffer* vfb;
  int offset, pitch, row_size, height;
  int planar[8];
  void* properties;
  int pixel_type;
};

typedef char check_value[sizeof(struct value) == 16 ? 1 : -1];
typedef char check_info[sizeof(struct info) == 48 ? 1 : -1];
typedef char check_buffer[sizeof(struct buffer) == 40 ? 1 : -1];
typedef char check_frame[sizeof(struct frame) == 80 ? 1 : -1];
typedef char check_frame_offset[offsetof(struct frame, offset) == 16 ? 1 : -1];

/* A clip: a vptr and an 8-byte count at 8. */
struct clip {
  void** vptr;
  long refcount;
};

/* ---- Failures --------------------------------------------------------- */

static int failures;

#define CHECK(cond, ...)                         \
  do {                                           \
    if (!(cond)) {                               \
      fprintf(stderr, "abi_host: FAIL: ");       \
      fprintf(stderr, __VA_ARGS__);              \
      fprintf(stderr, " (line %d)\n", __LINE__); \
      ++failures;                                \
    }                                            \
  } while (0)

static void die(const char* why) {
  fprintf(stderr, "abi_host: %s\n", why);
  exit(2);
}

/* ---- The C++ half (AbiThrow.cpp) ------------------------------------- */

void abi_throw_error(void* env, const char* fmt, ...);
/* Calls apply(result, args, user_data, env); 0 on return, 1 when it raised
 * the host's error, whose message goes to *error. */
int abi_call_apply(void* apply, struct value* result, struct value* args, void* env,
                   const char** error);
/* Calls clip slot 1, GetFrame(result, clip, n, env), the same way. */
struct value* abi_invoke(struct value* result, void* self, const char* name,
                         const struct value* args, const char* const* arg_names);
int abi_call_get_frame(void* get_frame, struct frame** result, void* clip, int n, void* env,
                       const char** error);

/* ---- The environment --------------------------------------------------- */

static struct value undefined_value(void) {
  struct value v;
  memset(&v, 0, sizeof v);
  v.type = 'v';
  return v;
}

struct registration {
  char name[64];
  char params[128];
  void* apply;
  void* user_data;
};

static struct registration registered[16];
static int registered_count;

#define MAX_FRAMES 256
static struct frame* frames[MAX_FRAMES];
static int frame_count;

static void* slot_table[30];
static struct { void** vptr; } environment = {slot_table};

static char* saved[4096];
static int saved_count;

static char* save(const char* s, size_t n) {
  char* copy = malloc(n + 1);
  if (!copy || saved_count == 4096) die("out of string store");
  memcpy(copy, s, n);
  copy[n] = 0;
  saved[saved_count++] = copy;
  return copy;
}

#define UNEXPECTED(n)                                             \
  static void unexpected_##n(void) {                              \
    fprintf(stderr, "abi_host: the plug-in called slot %d\n", n); \
    abort();                                                      \
  }
/* clang-format off */
UNEXPECTED(0)
UNEXPECTED(1)
UNEXPECTED(10)
UNEXPECTED(11)
UNEXPECTED(12)
UNEXPECTED(13)
UNEXPECTED(14)
UNEXPECTED(16)
UNEXPECTED(17)
UNEXPECTED(20)
UNEXPECTED(21)
UNEXPECTED(22)
UNEXPECTED(23)
UNEXPECTED(24)
UNEXPECTED(25)
UNEXPECTED(26)
UNEXPECTED(27)
UNEXPECTED(28)
/* clang-format on */

static int get_cpu_flags(void* self) {
  (void)self;
  return 0;
}

static char* save_string(void* self, const char* s, int length) {
  (void)self;
  return save(s, length < 0 ? strlen(s) : (size_t)length);
}

static char* vsprintf_slot(void* self, const char* fmt, va_list ap) {
  char buf[4096];
  (void)self;
  vsnprintf(buf, sizeof buf, fmt, ap);
  return save(buf, strlen(buf));
}

static char* sprintf_slot(void* self, const char* fmt, ...) {
  va_list ap;
  char* out;
  va_start(ap, fmt);
  out = vsprintf_slot(self, fmt, ap);
  va_end(ap);
  return out;
}

static void add_function(void* self, const char* name, const char* params, void* apply,
                         void* user_data) {
  struct registration* r;
  (void)self;
  if (registered_count == 16) die("too many functions");
  r = &registered[registered_count++];
  snprintf(r->name, sizeof r->name, "%s", name);
  snprintf(r->params, sizeof r->params, "%s", params);
  r->apply = apply;
  r->user_data = user_data;
}

static unsigned char function_exists(void* self, const char* name) {
  int i;
  (void)self;
  for (i = 0; i < registered_count; ++i)
    if (strcmp(registered[i].name, name) == 0) return 1;
  return 0;
}

/* NewVideoFrame(result, env, &vi, align): a frame counted once for the
 * result, on a buffer counted once. Rows are 64-byte aligned, as the real
 * host's are, plus 64 more so that a pitch beyond the row shows. */
static struct frame** new_video_frame(struct frame** result, void* self, const struct info* vi,
                                      int align) {
  struct frame* f;
  struct buffer* b;
  int a = align < 0 ? -align : align;
  /* As the real host: 8 bytes a pixel for CS_BGR64, 4 for CS_BGR32. */
  int row = vi->width * (vi->pixel_type == 0x50010002 ? 8 : 4), pitch;
  (void)self;
  if (a < 64) a = 64;
  pitch = (row + a - 1) / a * a + 64;
  if (frame_count == MAX_FRAMES) die("too many frames");
  f = calloc(1, sizeof *f);
  b = calloc(1, sizeof *b);
  if (!f || !b) die("out of memory");
  b->data_size = pitch * vi->height;
  b->data = aligned_alloc(64, (size_t)b->data_size + 64);
  if (!b->data) die("out of memory");
  memset(b->data, 0xCD, (size_t)b->data_size + 64);
  b->refcount = 1;
  f->refcount = 1;
  f->vfb = b;
  f->pitch = pitch;
  f->row_size = row;
  f->height = vi->height;
  f->pixel_type = vi->pixel_type;
  frames[frame_count++] = f;
  *result = f;
  return result;
}

static void at_exit(void* self, void* function, void* user_data) {
  (void)self;
  (void)function;
  (void)user_data;
}

static void check_version(void* self, int version) {
  (void)self;
  if (version > 12) abi_throw_error(self, "version %d", version);
}

/* While set, a function is called as the real host's frame-time script
 * filters call it: current_frame holds the frame being made, and no clip
 * argument gets the extra release. */
static int frame_time;

/* GetVarDef(result, env, name, &def): only current_frame is ever set. */
static struct value* get_var_def(struct value* result, void* self, const char* name,
                                 const struct value* def) {
  (void)self;
  if (frame_time && strcmp(name, "current_frame") == 0) {
    memset(result, 0, sizeof *result);
    result->type = 'i';
    result->u.integer = 0;
    return result;
  }
  *result = *def;
  if (def->type == 'c' && def->u.clip)
    __atomic_add_fetch(&((struct clip*)def->u.clip)->refcount, 1, __ATOMIC_SEQ_CST);
  return result;
}

/* What SetFilterMTMode received, in order, or that this host lacks it. */
static struct {
  char name[64];
  int mode;
  int force;
  int well_formed;
} modes[16];
static int mode_count;
static int has_set_filter_mt_mode = 1;
static int invokes_refused;

int abi_host_invoke(const char* name, const struct value* args, const char* const* arg_names,
                    struct value* result) {
  const struct value* a = args->u.array;
  if (!has_set_filter_mt_mode || strcmp(name, "SetFilterMTMode") != 0) {
    ++invokes_refused;
    return 1;
  }
  if (mode_count == 16) die("too many SetFilterMTMode calls");
  modes[mode_count].well_formed = !arg_names && args->type == 'a' && args->array_size == 3 &&
                                  a[0].type == 's' && a[1].type == 'i' && a[2].type == 'b';
  if (modes[mode_count].well_formed) {
    snprintf(modes[mode_count].name, sizeof modes[0].name, "%s", a[0].u.string);
    modes[mode_count].mode = a[1].u.integer;
    modes[mode_count].force = a[2].u.boolean;
  }
  ++mode_count;
  *result = undefined_value();
  return 0;
}

static void build_environment(void) {
  void* slots[30] = {
      (void*)unexpected_0,    (void*)unexpected_1,  (void*)get_cpu_flags,   (void*)save_string,
      (void*)sprintf_slot,    (void*)vsprintf_slot, (void*)abi_throw_error, (void*)add_function,
      (void*)function_exists, (void*)abi_invoke,    (void*)unexpected_10,   (void*)unexpected_11,
      (void*)unexpected_12,   (void*)unexpected_13, (void*)unexpected_14,   (void*)new_video_frame,
      (void*)unexpected_16,   (void*)unexpected_17, (void*)at_exit,         (void*)check_version,
      (void*)unexpected_20,   (void*)unexpected_21, (void*)unexpected_22,   (void*)unexpected_23,
      (void*)unexpected_24,   (void*)unexpected_25, (void*)unexpected_26,   (void*)unexpected_27,
      (void*)unexpected_28,   (void*)get_var_def,
  };
  memcpy(slot_table, slots, sizeof slots);
}

/* ---- Clips and values -------------------------------------------------- */

static void clip_add_ref(void* c) {
  __atomic_add_fetch(&((struct clip*)c)->refcount, 1, __ATOMIC_SEQ_CST);
}

/* Count -1; at 0 the clip's deleting destructor, slot 7. */
static void clip_release(void* c) {
  if (__atomic_sub_fetch(&((struct clip*)c)->refcount, 1, __ATOMIC_SEQ_CST) == 0) {
    void (*destroy)(void*) = (void (*)(void*))((struct clip*)c)->vptr[7];
    destroy(c);
  }
}

static void frame_release(struct frame* f) {
  struct buffer* b = f->vfb;
  if (__atomic_sub_fetch(&f->refcount, 1, __ATOMIC_SEQ_CST) == 0)
    __atomic_sub_fetch(&b->refcount, 1, __ATOMIC_SEQ_CST);
}

static struct value undefined(void) { return undefined_value(); }

static struct value string_value(const char* s) {
  struct value v = undefined();
  v.type = 's';
  v.u.string = s;
  return v;
}

static struct value int_value(int i) {
  struct value v = undefined();
  v.type = 'i';
  v.u.integer = i;
  return v;
}

static struct value clip_value(void* c) {
  struct value v = undefined();
  v.type = 'c';
  v.u.clip = c;
  return v;
}

static const struct registration* find(const char* name) {
  int i;
  for (i = 0; i < registered_count; ++i)
    if (strcmp(registered[i].name, name) == 0) return &registered[i];
  die("function not registered");
  return NULL;
}

/* Calls a handler as the real host does: a temporary copy of the
 * arguments (clips counted once more), the call, the copy destroyed, then,
 * when a script is evaluated (not at frame time), one extra release of
 * every clip argument. Returns the new clip, counted once for us, or NULL
 * with *error set. */
static void* call(const char* name, struct value* elements, int count, const char** error) {
  const struct registration* r = find(name);
  struct value args = undefined(), result = undefined();
  int i;
  *error = NULL;
  args.type = 'a';
  args.array_size = (short)count;
  args.u.array = elements;
  for (i = 0; i < count; ++i)
    if (elements[i].type == 'c') clip_add_ref(elements[i].u.clip);
  if (abi_call_apply(r->apply, &result, &args, &environment, error) != 0) {
    for (i = 0; i < count; ++i)
      if (elements[i].type == 'c') clip_release(elements[i].u.clip);
    return NULL;
  }
  for (i = 0; i < count; ++i)
    if (elements[i].type == 'c') clip_release(elements[i].u.clip);
  for (i = 0; i < count && !frame_time; ++i)
    if (elements[i].type == 'c') clip_release(elements[i].u.clip);
  CHECK(result.type == 'c' && result.u.clip, "%s returned a value of type '%c'", name, result.type);
  return result.type == 'c' ? result.u.clip : NULL;
}

static const struct info* clip_info(void* c) {
  const struct info* (*get)(void*) = (const struct info* (*)(void*))((struct clip*)c)->vptr[5];
  return get(c);
}

/* ---- trel raw ----------------------------------------------------------- */

static const char* trel_path;

/* The bytes `trel raw -e SCRIPT` writes, run without a shell. */
static unsigned char* trel_raw(const char* script, size_t* size) {
  int fds[2];
  pid_t pid;
  size_t cap = 1 << 16, n = 0;
  unsigned char* out = malloc(cap);
  int status;
  if (!out || pipe(fds) != 0) die("pipe");
  pid = fork();
  if (pid < 0) die("fork");
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    execl(trel_path, "trel", "raw", "--jobs", "1", "-e", script, (char*)NULL);
    _exit(127);
  }
  close(fds[1]);
  for (;;) {
    ssize_t got;
    if (n == cap) {
      cap *= 2;
      out = realloc(out, cap);
      if (!out) die("out of memory");
    }
    got = read(fds[0], out + n, cap - n);
    if (got <= 0) break;
    n += (size_t)got;
  }
  close(fds[0]);
  waitpid(pid, &status, 0);
  CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0, "trel raw failed for %s", script);
  *size = n;
  return out;
}

/* Every frame of the clip, taken through slot 1, against trel raw's rows
 * (top row first, no padding) of the same script: 4 bytes a pixel for RGB32,
 * 8 for RGB64. */
static void compare_frames(const char* label, void* c, const char* script) {
  const struct info* vi = clip_info(c);
  const int pixel = vi->pixel_type == 0x50010002 ? 8 : 4;
  size_t size, frame_bytes = (size_t)vi->width * pixel * (size_t)vi->height;
  unsigned char* want = trel_raw(script, &size);
  int n, y;
  void* get_frame = ((struct clip*)c)->vptr[1];
  CHECK(size == frame_bytes * (size_t)vi->num_frames, "%s: trel raw gave %zu bytes", label, size);
  for (n = 0; n < vi->num_frames && size == frame_bytes * (size_t)vi->num_frames; ++n) {
    struct frame* f = NULL;
    const char* error;
    int same = 1;
    if (abi_call_get_frame(get_frame, &f, c, n, &environment, &error) != 0) {
      CHECK(0, "%s: frame %d raised \"%s\"", label, n, error);
      continue;
    }
    CHECK(f && f->refcount == 1 && f->vfb->refcount == 1, "%s: frame %d counts", label, n);
    if (!f) continue;
    CHECK(f->row_size == vi->width * pixel && f->height == vi->height, "%s: frame %d size", label,
          n);
    /* Bottom-up: the first row in memory is the picture's bottom row. */
    for (y = 0; y < vi->height; ++y) {
      const unsigned char* row = f->vfb->data + f->offset + (size_t)(vi->height - 1 - y) * f->pitch;
      if (memcmp(row, want + frame_bytes * n + (size_t)y * vi->width * pixel,
                 (size_t)vi->width * pixel))
        same = 0;
    }
    CHECK(same, "%s: frame %d differs from trel raw", label, n);
    frame_release(f);
  }
  free(want);
}

static void check_description(const char* label, void* c, int width, int height, unsigned fps,
                              int num_frames, int pixel_type) {
  const struct info* vi = clip_info(c);
  int (*version)(void*) = (int (*)(void*))((struct clip*)c)->vptr[0];
  unsigned char (*parity)(void*, int) = (unsigned char (*)(void*, int))((struct clip*)c)->vptr[2];
  int (*hints)(void*, int, int) = (int (*)(void*, int, int))((struct clip*)c)->vptr[4];
  CHECK(version(c) == 2, "%s: GetVersion", label);
  CHECK(parity(c, 0) == 0, "%s: GetParity", label);
  CHECK(hints(c, 509, 0) == 0, "%s: SetCacheHints", label);
  CHECK(vi->width == width && vi->height == height, "%s: size %dx%d", label, vi->width, vi->height);
  CHECK(vi->fps_numerator == fps && vi->fps_denominator == 1, "%s: rate", label);
  CHECK(vi->num_frames == num_frames, "%s: %d frames", label, vi->num_frames);
  CHECK(vi->pixel_type == pixel_type, "%s: pixel type %x", label, vi->pixel_type);
  CHECK(vi->audio_samples_per_second == 0 && vi->sample_type == 0 && vi->num_audio_samples == 0 &&
            vi->nchannels == 0 && vi->image_type == 0,
        "%s: audio and image type must be zero", label);
}

/* ---- Fixtures ----------------------------------------------------------- */

/* A binary PPM of 16-bit samples (big-endian, as the format has them) whose
 * low bytes differ from their high bytes. */
static void write_ppm16(const char* path, int width, int height) {
  FILE* out = fopen(path, "wb");
  int x, y, c;
  if (!out) die("cannot write a fixture");
  fprintf(out, "P6\n%d %d\n65535\n", width, height);
  for (y = 0; y < height; ++y)
    for (x = 0; x < width; ++x)
      for (c = 0; c < 3; ++c) {
        unsigned v = (unsigned)(x * 4099 + y * 7919 + c * 12345 + 77) & 0xFFFF;
        fputc((int)(v >> 8), out);
        fputc((int)(v & 0xFF), out);
      }
  fclose(out);
}

/* A binary PPM of a pattern that changes with the seed. */
static void write_ppm(FILE* out, int width, int height, int seed) {
  int x, y;
  fprintf(out, "P6\n%d %d\n255\n", width, height);
  for (y = 0; y < height; ++y)
    for (x = 0; x < width; ++x) {
      unsigned char px[3] = {(unsigned char)(x * 7 + seed * 31), (unsigned char)(y * 11 + seed),
                             (unsigned char)((x ^ y) * 5 + seed * 3)};
      fwrite(px, 1, 3, out);
    }
}

static void make_file(const char* dir, const char* name, int images, int width, int height,
                      int seed) {
  char path[4096];
  FILE* out;
  int i;
  snprintf(path, sizeof path, "%s/%s", dir, name);
  out = fopen(path, "wb");
  if (!out) die("cannot write a fixture");
  /* A multi-image PNM is its images one after another. */
  for (i = 0; i < images; ++i) write_ppm(out, width + i, height, seed + i);
  fclose(out);
}

/* ---- The run ------------------------------------------------------------ */

int main(int argc, char** argv) {
  const char* (*entry)(void*);
  const char* description;
  const char* error;
  void* handle;
  char script[2048], name[512], pattern[512];
  struct value args[8];
  void *pic, *anim, *seq, *mog, *chain, *deep;
  int i;

  if (argc != 4) die("usage: abi_host LIBTREL TREL WORKDIR");
  trel_path = argv[2];
  build_environment();

  handle = dlopen(argv[1], RTLD_LAZY);
  if (!handle) die(dlerror());
  /* The real host tries these first and would use them instead. */
  CHECK(!dlsym(handle, "AvisynthPluginInit3") && !dlsym(handle, "avisynth_c_plugin_init2") &&
            !dlsym(handle, "avisynth_c_plugin_init"),
        "a newer entry name is exported");
  entry = (const char* (*)(void*))dlsym(handle, "AvisynthPluginInit2");
  if (!entry) die("no AvisynthPluginInit2");
  /* A host without SetFilterMTMode: the entry meets NotFound, stays quiet
   * and registers every function all the same. */
  has_set_filter_mt_mode = 0;
  description = entry(&environment);
  CHECK(description && strcmp(description, "imagemagick plug-in") == 0, "description");
  CHECK(registered_count == 4 && invokes_refused >= 1,
        "without SetFilterMTMode: %d functions, %d refused calls", registered_count,
        invokes_refused);
  registered_count = 0;
  has_set_filter_mt_mode = 1;
  description = entry(&environment);
  CHECK(description && strcmp(description, "imagemagick plug-in") == 0, "description");

  /* Each function's mode, declared after it was registered, without force
   * (the script's own setting wins), and never 0, which crashes the real
   * host. Every function is safe on one instance from several threads. */
  CHECK(mode_count == registered_count, "%d modes for %d functions", mode_count, registered_count);
  for (i = 0; i < mode_count && i < registered_count; ++i) {
    CHECK(modes[i].well_formed, "SetFilterMTMode call %d: not (string, int, bool)", i);
    CHECK(strcmp(modes[i].name, registered[i].name) == 0, "mode %d is for \"%s\"", i,
          modes[i].name);
    CHECK(modes[i].mode != 0, "mode 0 sent for %s", modes[i].name);
    CHECK(modes[i].mode == 1, "%s declared mode %d, not nice (1)", modes[i].name, modes[i].mode);
    CHECK(!modes[i].force, "%s forced its mode", modes[i].name);
  }

  {
    static const char* const want[4][2] = {
        {"trelreadpic", "[filename]s[pixel_type]s[orient]b"},
        {"trelreadanim", "[filename]s[coalesce]b[pixel_type]s[orient]b"},
        {"trelreadseq",
         "[file]s[start]i[stop]i[fps]i[textmode]i[posx]i[posy]i[pixel_type]s[scan]b[missing]s"
         "[orient]b[fit]s"},
        {"trelmog", "c[argva]s[argvb]s[argvc]s[argvd]s"},
    };
    CHECK(registered_count == 4, "%d functions registered", registered_count);
    for (i = 0; i < 4 && i < registered_count; ++i) {
      CHECK(strcmp(registered[i].name, want[i][0]) == 0 &&
                strcmp(registered[i].params, want[i][1]) == 0 && !registered[i].user_data,
            "registration %d is %s %s", i, registered[i].name, registered[i].params);
    }
  }

  make_file(argv[3], "pic.ppm", 1, 23, 17, 1);
  make_file(argv[3], "anim.ppm", 3, 19, 13, 5);
  make_file(argv[3], "s1.ppm", 1, 21, 15, 9);
  make_file(argv[3], "s2.ppm", 1, 30, 9, 10);
  make_file(argv[3], "s4.ppm", 1, 21, 15, 12);

  /* trelreadpic(name) */
  snprintf(name, sizeof name, "%s/pic.ppm", argv[3]);
  args[0] = string_value(name);
  pic = call("trelreadpic", args, 1, &error);
  CHECK(pic, "trelreadpic raised \"%s\"", error ? error : "");
  if (pic) {
    check_description("trelreadpic", pic, 23, 17, 10, 1, 0x50000002);
    snprintf(script, sizeof script, "trelreadpic(\"%s\")", name);
    compare_frames("trelreadpic", pic, script);
  }

  /* trelreadpic(name, pixel_type="RGB64"): 8 bytes a pixel, then trelmog on it */
  snprintf(name, sizeof name, "%s/deep.ppm", argv[3]);
  write_ppm16(name, 13, 7);
  args[0] = string_value(name);
  args[1] = string_value("RGB64");
  deep = call("trelreadpic", args, 2, &error);
  CHECK(deep, "trelreadpic RGB64 raised \"%s\"", error ? error : "");
  if (deep) {
    check_description("trelreadpic RGB64", deep, 13, 7, 10, 1, 0x50010002);
    snprintf(script, sizeof script, "trelreadpic(\"%s\", pixel_type=\"RGB64\")", name);
    compare_frames("trelreadpic RGB64", deep, script);
    args[0] = clip_value(deep);
    args[1] = string_value("-gamma");
    args[2] = string_value("1.3");
    args[3] = undefined();
    args[4] = undefined();
    mog = call("trelmog", args, 5, &error);
    CHECK(mog, "trelmog on RGB64 raised \"%s\"", error ? error : "");
    if (mog) {
      char inner[4096];
      check_description("trelmog RGB64", mog, 13, 7, 10, 1, 0x50010002);
      snprintf(inner, sizeof inner, "%s.trelmog(\"-gamma\", \"1.3\")", script);
      compare_frames("trelmog RGB64", mog, inner);
      clip_release(mog);
    }
    clip_release(deep);
  }

  /* trelreadanim(name): one frame per image */
  snprintf(name, sizeof name, "%s/anim.ppm", argv[3]);
  args[0] = string_value(name);
  anim = call("trelreadanim", args, 1, &error);
  CHECK(anim, "trelreadanim raised \"%s\"", error ? error : "");
  if (anim) {
    check_description("trelreadanim", anim, 19, 13, 10, 3, 0x50000002);
    snprintf(script, sizeof script, "trelreadanim(\"%s\")", name);
    compare_frames("trelreadanim", anim, script);
  }

  /* trelreadseq(pattern, start=1, stop=5, fps=24, textmode=1, posx=2, posy=-3):
   * a gap at 3 and 5, another size at 2, a label on every frame */
  snprintf(pattern, sizeof pattern, "%s/s%%d.ppm", argv[3]);
  args[0] = string_value(pattern);
  args[1] = int_value(1);
  args[2] = int_value(5);
  args[3] = int_value(24);
  args[4] = int_value(1);
  args[5] = int_value(2);
  args[6] = int_value(-3);
  seq = call("trelreadseq", args, 7, &error);
  CHECK(seq, "trelreadseq raised \"%s\"", error ? error : "");
  if (seq) {
    check_description("trelreadseq", seq, 21, 15, 24, 5, 0x50000002);
    snprintf(script, sizeof script,
             "trelreadseq(\"%s\", start=1, stop=5, fps=24, textmode=1, posx=2, posy=-3)", pattern);
    compare_frames("trelreadseq", seq, script);

    /* trelmog(seq, "-negate"), then a chain on it given the same clip */
    args[0] = clip_value(seq);
    args[1] = string_value("-negate");
    args[2] = undefined();
    args[3] = undefined();
    args[4] = undefined();
    mog = call("trelmog", args, 5, &error);
    CHECK(mog, "trelmog raised \"%s\"", error ? error : "");
    /* The filter holds the sequence; we hold it; nothing else. */
    CHECK(((struct clip*)seq)->refcount == 2, "sequence count %ld after trelmog",
          ((struct clip*)seq)->refcount);
    if (mog) {
      char inner[4096];
      snprintf(inner, sizeof inner, "%s.trelmog(\"-negate\")", script);
      compare_frames("trelmog", mog, inner);
      args[0] = clip_value(mog);
      args[1] = string_value("-flip");
      args[2] = string_value("-blur");
      args[3] = string_value("0x1");
      chain = call("trelmog", args, 5, &error);
      CHECK(chain, "second trelmog raised \"%s\"", error ? error : "");
      if (chain) {
        char outer[8192];
        snprintf(outer, sizeof outer, "%s.trelmog(\"-flip\", \"-blur\", \"0x1\")", inner);
        compare_frames("trelmog chain", chain, outer);
        clip_release(chain);
      }
      clip_release(mog);
    }
    CHECK(((struct clip*)seq)->refcount == 1, "sequence count %ld after its filters went",
          ((struct clip*)seq)->refcount);

    /* The same call while a frame is made: no extra release follows, so the
     * filter must take no reference against one. */
    args[0] = clip_value(seq);
    args[1] = string_value("-negate");
    args[2] = undefined();
    args[3] = undefined();
    frame_time = 1;
    mog = call("trelmog", args, 5, &error);
    frame_time = 0;
    CHECK(mog, "trelmog at frame time raised \"%s\"", error ? error : "");
    CHECK(((struct clip*)seq)->refcount == 2, "sequence count %ld after trelmog at frame time",
          ((struct clip*)seq)->refcount);
    if (mog) clip_release(mog);
    CHECK(((struct clip*)seq)->refcount == 1,
          "sequence count %ld after the frame-time filter went: a leaked reference",
          ((struct clip*)seq)->refcount);
    clip_release(seq);
  }

  /* Errors cross as the host's own error class, with the plug-in's text. */
  args[0] = string_value("/nonexistent/abi.png");
  CHECK(!call("trelreadpic", args, 1, &error) && error &&
            strncmp(error, "Couldn't open picture!!", 23) == 0,
        "missing picture gave \"%s\"", error ? error : "(no error)");
  snprintf(pattern, sizeof pattern, "%s/none%%d.ppm", argv[3]);
  args[0] = string_value(pattern);
  for (i = 1; i < 7; ++i) args[i] = undefined();
  args[2] = int_value(3);
  CHECK(!call("trelreadseq", args, 7, &error) && error &&
            strncmp(error, "No image found! Check filename(s)!", 34) == 0,
        "empty sequence gave \"%s\"", error ? error : "(no error)");
  for (i = 1; i < 5; ++i) args[i] = undefined();
  args[0] = clip_value(pic);
  args[1] = string_value("-a-word-far-too-long-to-fit");
  CHECK(!call("trelmog", args, 5, &error) && error && strstr(error, "longer than 19 characters"),
        "long word gave \"%s\"", error ? error : "(no error)");
  CHECK(pic && ((struct clip*)pic)->refcount == 1, "a refused filter leaves its input's count");

  if (pic) clip_release(pic);
  if (anim) clip_release(anim);

  for (i = 0; i < frame_count; ++i) {
    CHECK(frames[i]->refcount == 0 && frames[i]->vfb->refcount == 0, "frame %d still held", i);
    free(frames[i]->vfb->data);
    free(frames[i]->vfb);
    free(frames[i]);
  }
  /* The library stays loaded until the process ends: the image library and
   * its dependencies keep blocks for the life of their process, which the
   * leak checker would report once they were unmapped. */
  for (i = 0; i < saved_count; ++i) free(saved[i]);

  if (failures) {
    fprintf(stderr, "abi_host: %d failure(s)\n", failures);
    return 1;
  }
  printf("abi_host: every check passed\n");
  return 0;
}
