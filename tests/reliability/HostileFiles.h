// Hostile pictures made at test time: cheap to make, costly to read without
// bounds.
#pragma once

#include <cstdint>
#include <string>

// A valid PNG of one colour whose zTXt chunk inflates to `expanded` bytes
// (a whole number of MiB, at least 2) from well under a thousandth of that.
void WriteTextBombPng(const std::string& path, int width, int height, uint8_t r, uint8_t g,
                      uint8_t b, uint64_t expanded);

// A TIFF of `pages` 1 x 1 grey pages; page i holds the value i mod 256.
void WriteManyPageTiff(const std::string& path, int pages);

// A plain RGB PNG of one colour, written byte by byte (any size the format
// allows, whatever the library's limits).
void WriteSolidPng(const std::string& path, int width, int height, uint8_t r, uint8_t g, uint8_t b);

// A JPEG (the library's own of a 16 x 16 solid blue) led by `segments`
// ICC_PROFILE APP2 segments of 64 KiB each, which the reader joins into one
// profile. With `gzipped` the whole file is wrapped in gzip, one member a
// segment, so 4200 segments (275 MB) take under 500 KB.
void WriteIccBombJpeg(const std::string& path, int segments, bool gzipped);
