// The label font: 256 glyphs of 11 bytes. Byte i is cell row i counted from
// the bottom; bit b is cell column b counted from the left; bit 7 is clear.
#pragma once

#include <cstdint>

extern const uint8_t LabelFont[256 * 11];
