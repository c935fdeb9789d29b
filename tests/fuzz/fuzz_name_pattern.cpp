// File-name patterns: never a crash, never a name past the limit, an
// accepted pattern expands exactly as printf does with the number as an int,
// and a name is matched back to a number exactly when one expands to it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/NamePattern.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

// printf itself is only trusted as an oracle for short widths and text
// without NUL bytes.
bool PrintfCanCheck(const std::string& s) {
  if (s.find('\0') != std::string::npos) return false;
  int digits = 0;
  for (char c : s) {
    digits = (c >= '0' && c <= '9') ? digits + 1 : 0;
    if (digits > 3) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const size_t max_length = in.Byte() % 2 ? 255 : in.Range(0, 300);
  const int choice = in.Byte() % 4;
  const int64_t i = choice == 0   ? in.I32()
                    : choice == 1 ? static_cast<int64_t>(in.U32()) << 32 | in.U32()
                                  : in.Range(-1000, 100000);
  const std::string pattern = in.Rest();

  const NamePattern p(pattern);
  if (!p.ok() && p.error().empty()) std::abort();
  const std::optional<std::string> name = p.Expand(i, max_length);
  if (!p.ok() && name) std::abort();
  if (name && name->size() > max_length) std::abort();
  // Every name of an int is found again; whatever is found expands to the
  // name it was found in.
  if (name && p.has_conversion() && i >= INT32_MIN && i <= INT32_MAX) {
    const std::optional<int64_t> back = p.NumberOf(*name);
    if (!back || p.Expand(*back, name->size()) != *name) std::abort();
  }
  if (const std::optional<int64_t> found = p.NumberOf(pattern))
    if (p.Expand(*found, pattern.size()) != pattern) std::abort();

  if (p.ok() && i >= INT32_MIN && i <= INT32_MAX && PrintfCanCheck(pattern)) {
    static char expected[8192];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int n = std::snprintf(expected, sizeof expected, pattern.c_str(), static_cast<int>(i));
#pragma GCC diagnostic pop
    if (n < 0 || static_cast<size_t>(n) >= sizeof expected) std::abort();
    if (static_cast<size_t>(n) <= max_length) {
      if (!name || *name != expected) std::abort();
    } else if (name) {
      std::abort();
    }
  }
  return 0;
}
