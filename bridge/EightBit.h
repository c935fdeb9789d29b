// The library's 16-to-8-bit rounding (its ScaleQuantumToChar in a 16-bit
// build), in 32-bit arithmetic so that a row converts in wide vector lanes.
// The direct codec paths use it too, so that their frames equal the
// library's read sample for sample.
#pragma once

#include <cstdint>

inline uint8_t EightBitOf(uint32_t sample16) {
  const uint32_t v = sample16 + 128;
  return static_cast<uint8_t>((v - (v >> 8)) >> 8);
}
