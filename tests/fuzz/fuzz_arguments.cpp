// Argument decoding: a random parameter string and random positional and
// named values. Either a ScriptError, or one value per parameter, each
// undefined or of its parameter's type, positional ones in place.
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "host/ArgumentDecoder.h"
#include "host/ScriptError.h"
#include "tests/fuzz/BlankClip.h"
#include "tests/fuzz/FuzzInput.h"

using namespace trel::host;

namespace {

// The caller's deque owns the text: an AVSValue holds only the pointer, and push_back on a deque
// never moves earlier strings, so those pointers stay good.
AVSValue Value(FuzzInput& in, std::deque<std::string>& strings) {
  switch (in.Byte() % 4) {
    case 0: return AVSValue();
    case 1: return AVSValue(in.I32());
    case 2: strings.push_back(in.Bytes(8)); return AVSValue(strings.back().c_str());
    default: return AVSValue(PClip(new BlankClip(2, 2)));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const std::string params = in.Bytes(40);
  std::deque<std::string> strings;
  std::vector<AVSValue> positional;
  for (int n = in.Byte() % 7; n > 0; --n) positional.push_back(Value(in, strings));
  NamedArguments named;
  std::vector<Parameter> declared;
  try {
    // If this throws, declared stays empty, and DecodeArguments must then throw as well or return
    // no values.
    declared = ParseParameters("f", params);
  } catch (const ScriptError&) {
  }
  for (int n = in.Byte() % 5; n > 0; --n) {
    const uint8_t pick = in.Byte();
    // A pick below 200 reuses a declared name, so 7 with three declared gives index 1; testing for
    // empty first avoids a modulus by zero.
    std::string name =
        !declared.empty() && pick < 200 ? declared[pick % declared.size()].name : in.Bytes(6);
    named.emplace_back(name, Value(in, strings));
  }
  try {
    const std::vector<AVSValue> args = DecodeArguments("f", params, positional, named);
    if (args.size() != declared.size()) std::abort();
    for (size_t i = 0; i < args.size(); ++i) {
      const char t = args[i].GetType();
      if (t != 'v' && t != declared[i].type) std::abort();
      // The type must match exactly, so an undefined positional value has to stay undefined, which
      // the next check allows only for an optional parameter.
      if (i < positional.size() && t != positional[i].GetType()) std::abort();
      if (!declared[i].optional() && t == 'v') std::abort();
    }
  } catch (const ScriptError& e) {
    // Any other exception type goes uncaught and ends the run.
    if (e.message().empty()) std::abort();
  }
  return 0;
}
