#include "tests/reliability/HostileFiles.h"

#include <zlib.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "tests/reliability/Fixtures.h"
#include "tests/support/FileBytes.h"
#include "tests/support/Picture.h"

namespace {

// Deflates `in` into `out` with the given flush; the stream stays open.
void Deflate(z_stream& z, const std::string& in, int flush, std::string& out) {
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  char buffer[65536];
  do {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    if (deflate(&z, flush) == Z_STREAM_ERROR) throw std::runtime_error("deflate failed");
    out.append(buffer, sizeof buffer - z.avail_out);
  } while (z.avail_out == 0);
}

std::string Compressed(const std::string& in) {
  std::string out(compressBound(in.size()), '\0');
  uLongf size = out.size();
  if (compress(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(in.data()),
               in.size()) != Z_OK)
    throw std::runtime_error("compress failed");
  out.resize(size);
  return out;
}

std::string Png(int width, int height, uint8_t r, uint8_t g, uint8_t b, const std::string& extra) {
  std::string rows;
  for (int y = 0; y < height; ++y) {
    rows += '\0';  // no filter
    for (int x = 0; x < width; ++x)
      rows += {static_cast<char>(r), static_cast<char>(g), static_cast<char>(b)};
  }
  std::string ihdr = Be32(static_cast<uint32_t>(width)) + Be32(static_cast<uint32_t>(height));
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, no interlace
  return std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", ihdr) + extra +
         Chunk("IDAT", Compressed(rows)) + Chunk("IEND", "");
}

// One gzip member holding `in`.
std::string Gzipped(const std::string& in) {
  z_stream z{};
  if (deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2 failed");
  std::string out;
  Deflate(z, in, Z_FINISH, out);
  deflateEnd(&z);
  return out;
}

}  // namespace

void WriteIccBombJpeg(const std::string& path, int segments, bool gzipped) {
  // Whatever the name's extension, the picture inside is a JPEG.
  const std::string made = path + ".jpg";
  WritePicture(made, Solid(16, 16, 255, 0, 0));
  const std::string jpeg = FileContents(made);
  std::remove(made.c_str());
  std::string segment = "\xff\xe2" + std::string("\xff\xff", 2) + "ICC_PROFILE";
  segment += std::string("\x00\x01\xff", 3);  // terminator, sequence number, count
  segment += std::string(65535 - 2 - 14, '\0');
  const std::string soi = jpeg.substr(0, 2), rest = jpeg.substr(2);
  std::string out;
  if (gzipped) {
    const std::string member = Gzipped(segment);
    out = Gzipped(soi);
    for (int i = 0; i < segments; ++i) out += member;
    out += Gzipped(rest);
  } else {
    out = soi;
    for (int i = 0; i < segments; ++i) out += segment;
    out += rest;
  }
  WriteBytes(path, out);
}

void WriteTextBombPng(const std::string& path, int width, int height, uint8_t r, uint8_t g,
                      uint8_t b, uint64_t expanded) {
  // A full flush resets the compressor, so every MiB of zeros after the
  // first compresses to the same bytes: two are made and the second is
  // repeated, then an empty final block and the checksum of the whole.
  const std::string mib(1 << 20, '\0');
  z_stream z{};
  if (deflateInit(&z, 9) != Z_OK) throw std::runtime_error("deflateInit failed");
  std::string first, again;
  Deflate(z, mib, Z_FULL_FLUSH, first);
  Deflate(z, mib, Z_FULL_FLUSH, again);
  deflateEnd(&z);
  const uLong mib_sum = adler32(1, reinterpret_cast<const Bytef*>(mib.data()), mib.size());
  uLong sum = mib_sum;
  std::string text = "Comment";
  text += '\0';  // end of the keyword
  text += '\0';  // deflate
  text += first;
  for (uint64_t done = 1 << 20; done < expanded; done += 1 << 20) {
    text += again;
    sum = adler32_combine(sum, mib_sum, static_cast<z_off_t>(mib.size()));
  }
  text += std::string("\x03\x00", 2);  // a final fixed block holding only its end code
  text += Be32(static_cast<uint32_t>(sum));
  WriteBytes(path, Png(width, height, r, g, b, Chunk("zTXt", text)));
}

void WriteSolidPng(const std::string& path, int width, int height, uint8_t r, uint8_t g,
                   uint8_t b) {
  WriteBytes(path, Png(width, height, r, g, b, ""));
}

void WriteManyPageTiff(const std::string& path, int pages) {
  auto le16 = [](uint16_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8)};
  };
  auto le32 = [&le16](uint32_t v) {
    return le16(static_cast<uint16_t>(v)) + le16(static_cast<uint16_t>(v >> 16));
  };
  std::string out = "II" + le16(42) + le32(8);
  // Each page: its directory of 8 entries, then its one sample (and a pad
  // byte, so that the next directory starts on a word boundary).
  const uint32_t page_size = 2 + 8 * 12 + 4 + 2;
  for (int i = 0; i < pages; ++i) {
    const uint32_t base = 8 + static_cast<uint32_t>(i) * page_size;
    const uint32_t sample = base + page_size - 2;
    const uint32_t next = i + 1 < pages ? base + page_size : 0;
    const struct {
      uint16_t tag, type;
      uint32_t value;
    } entries[] = {
        {256, 3, 1}, {257, 3, 1},      {258, 3, 8}, {259, 3, 1},   // 1 x 1, 8 bits, no compression
        {262, 3, 1}, {273, 4, sample}, {278, 3, 1}, {279, 4, 1}};  // black is zero, one strip
    out += le16(8);
    for (const auto& e : entries) out += le16(e.tag) + le16(e.type) + le32(1) + le32(e.value);
    out += le32(next);
    out += static_cast<char>(i & 255);
    out += '\0';
  }
  WriteBytes(path, out);
}
