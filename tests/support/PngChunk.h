// PNG building blocks for fixtures made byte by byte.
#pragma once

#include <cstdint>
#include <string>

// A big-endian 32-bit number, and a chunk of `type` and `data` with its
// length and CRC. The CRC is worked out here so that programs without zlib
// can use them.
std::string Be32(uint32_t v);
std::string Chunk(const std::string& type, const std::string& data);
