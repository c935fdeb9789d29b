// The image library's own command-line program, for results to compare
// with: what it makes of a file, as 8-bit B, G, R, A.
#pragma once

#include <string>
#include <vector>

#include "tests/support/Picture.h"

// Runs the library's convert with `args` (input and operations) and returns
// the result as trel raw writes a frame; fails the test when it fails.
std::string ConvertedRaw(const std::vector<std::string>& args);
