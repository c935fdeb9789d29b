// The values of option words, judged as the library's own command line
// judges them before it runs anything: the option's value count from its
// option table, then the geometry, number or keyword test that its convert
// command applies to that option.
#pragma once

#include <string>

class OptionValues {
 public:
  // Why the command line would refuse the words, as a message naming the
  // option (`"-modulate" expects a geometry, got "abc"`), or empty when it
  // takes them. A null word was not given: an option whose values would be
  // such a word, or stand past the last word, needs a value. Values the
  // check cannot judge pass.
  static std::string Refusal(const char* const* words, int count);
};
