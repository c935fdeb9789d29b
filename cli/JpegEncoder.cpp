/*
 * Compresses one frame of 4-byte pixels to a JPEG in memory through libjpeg. Encode collects row
 * pointers into the frame and EncodeRows runs the compressor on them. A libjpeg error travels back
 * as a long jump, then a false result, and finally a std::runtime_error with the library's
 * message.
 */
#include "cli/JpegEncoder.h"

// jpeglib.h uses FILE without declaring it.
// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <csetjmp>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "cli/TopDown.h"

namespace trel::cli {

namespace {

// manager has to stay the first member: libjpeg hands back a pointer to it, and Fail casts that to
// the whole Failure.
struct Failure {
  jpeg_error_mgr manager;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void Fail(j_common_ptr info) {
  auto* failure = reinterpret_cast<Failure*>(info->err);
  (*info->err->format_message)(info, failure->message);
  std::longjmp(failure->jump, 1);
}

// libjpeg reports errors by a long jump, so nothing here has a destructor to
// skip: the rows belong to the caller, the output to libjpeg until it is
// copied out.
bool EncodeRows(JSAMPROW* rows, int width, int height, int quality, JpegEncoder::Sampling sampling,
                unsigned char** out, unsigned long* size, char* why) {
  jpeg_compress_struct info{};
  Failure failure{};
  info.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = Fail;
  // Zero on the first pass; Fail's jump comes back here with 1. It has to be set before the first
  // libjpeg call that can fail.
  if (setjmp(failure.jump)) {
    jpeg_destroy_compress(&info);
    std::snprintf(why, JMSG_LENGTH_MAX, "%s", failure.message);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, out, size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 4;
  // The fourth byte of each pixel is skipped, so alpha does not reach the JPEG.
  info.in_color_space = JCS_EXT_BGRX;
  // Chooses its defaults from the input colour space, so it has to come after that is set and
  // before quality and sampling, which it would overwrite.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  info.optimize_coding = TRUE;
  // Luma takes the given factors against 1 for both chroma components: 2 by 2 is 4:2:0, 2 by 1 is
  // 4:2:2.
  info.comp_info[0].h_samp_factor = sampling.h;
  info.comp_info[0].v_samp_factor = sampling.v;
  for (int c = 1; c < 3; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height)
    jpeg_write_scanlines(&info, rows + info.next_scanline, info.image_height - info.next_scanline);
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

std::vector<uint8_t> JpegEncoder::Encode(const VideoFrame& frame, int quality, Sampling sampling) {
  const int width = frame.GetRowSize() / 4;
  const int height = frame.GetHeight();
  std::vector<JSAMPROW> rows(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) rows[y] = const_cast<JSAMPROW>(TopDownRow(frame, y));
  unsigned char* data = nullptr;
  unsigned long size = 0;
  char why[JMSG_LENGTH_MAX] = "";
  const bool done = EncodeRows(rows.data(), width, height, quality, sampling, &data, &size, why);
  std::vector<uint8_t> out;
  if (done) out.assign(data, data + size);
  std::free(data);
  if (!done) throw std::runtime_error(std::string("libjpeg: ") + why);
  return out;
}

}  // namespace trel::cli
