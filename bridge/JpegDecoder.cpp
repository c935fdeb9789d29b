#include "bridge/JpegDecoder.h"

#include <csetjmp>
#include <cstring>

// jpeglib.h needs size_t and FILE declared first.
// clang-format off
#include <cstdio>
#include <jerror.h>
#include <jpeglib.h>
// clang-format on

namespace {

// More scans than any encoder's progressive script writes; a file with
// more goes to the library, whatever it makes of it.
constexpr int kMaxScans = 100;

struct JpegRead {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr errors{};
  jpeg_progress_mgr progress{};
  std::jmp_buf escape;
  bool created = false;

  JpegRead() {
    cinfo.err = jpeg_std_error(&errors);
    errors.error_exit = OnError;
    errors.emit_message = OnMessage;
    progress.progress_monitor = OnProgress;
  }
  ~JpegRead() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
  JpegRead(const JpegRead&) = delete;
  JpegRead& operator=(const JpegRead&) = delete;

  static JpegRead& Of(j_common_ptr c) {
    return *reinterpret_cast<JpegRead*>(reinterpret_cast<char*>(c) - offsetof(JpegRead, cinfo));
  }
  [[noreturn]] static void OnError(j_common_ptr c) { std::longjmp(Of(c).escape, 1); }
  // Level -1 is a warning (damaged data, a premature end): the library
  // then reads the file itself. Higher levels are traces.
  static void OnMessage(j_common_ptr c, int level) {
    if (level < 0) std::longjmp(Of(c).escape, 1);
  }
  static void OnProgress(j_common_ptr c) {
    const auto* d = reinterpret_cast<j_decompress_ptr>(c);
    if (d->input_scan_number > kMaxScans) std::longjmp(Of(c).escape, 1);
  }
};

// Everything between setjmp and a longjmp out of the codec lives in `r`,
// which outlives this function, so no destructor is skipped.
bool HasExif(const jpeg_decompress_struct& cinfo) {
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next)
    if (m->marker == JPEG_APP0 + 1 && m->data_length >= 6 &&
        std::memcmp(m->data, "Exif\0\0", 6) == 0)
      return true;
  return false;
}

bool Run(JpegRead& r, const uint8_t* data, size_t size, const CodecLimits& limits, bool no_exif,
         VideoFrame& frame) {
  if (setjmp(r.escape)) return false;
  jpeg_create_decompress(&r.cinfo);
  r.created = true;
  r.cinfo.progress = &r.progress;
  jpeg_mem_src(&r.cinfo, data, static_cast<unsigned long>(size));
  if (no_exif) jpeg_save_markers(&r.cinfo, JPEG_APP0 + 1, 6);
  jpeg_read_header(&r.cinfo, TRUE);
  if (no_exif && HasExif(r.cinfo)) return false;
  const bool colour = r.cinfo.jpeg_color_space == JCS_YCbCr && r.cinfo.num_components == 3;
  const bool grey = r.cinfo.jpeg_color_space == JCS_GRAYSCALE && r.cinfo.num_components == 1;
  if (!(colour || grey) || r.cinfo.data_precision != 8 ||
      !limits.Admit(r.cinfo.image_width, r.cinfo.image_height) ||
      static_cast<int64_t>(r.cinfo.image_width) * 4 != frame.GetRowSize() ||
      static_cast<int64_t>(r.cinfo.image_height) != frame.GetHeight())
    return false;
  // The library's decode settings: libjpeg's defaults but the DCT, and
  // JCS_EXT_BGRA colour conversion is the same arithmetic as its RGB with
  // the bytes in the frame's order and A = 255.
  r.cinfo.dct_method = JDCT_ISLOW;
  r.cinfo.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&r.cinfo);
  if (r.cinfo.output_width * 4 != static_cast<JDIMENSION>(frame.GetRowSize()) ||
      r.cinfo.output_height != static_cast<JDIMENSION>(frame.GetHeight()))
    return false;
  uint8_t* base = frame.GetWritePtr();
  const int pitch = frame.GetPitch();
  const auto h = static_cast<int>(r.cinfo.output_height);
  // Frame memory row k holds picture row h - 1 - k.
  while (r.cinfo.output_scanline < r.cinfo.output_height) {
    JSAMPROW row =
        base + static_cast<ptrdiff_t>(h - 1 - static_cast<int>(r.cinfo.output_scanline)) * pitch;
    jpeg_read_scanlines(&r.cinfo, &row, 1);
  }
  jpeg_finish_decompress(&r.cinfo);
  return true;
}

}  // namespace

bool JpegDecoder::Claims(const uint8_t* data, size_t size) {
  return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

bool JpegDecoder::Decode(const uint8_t* data, size_t size, const CodecLimits& limits, bool no_exif,
                         VideoFrame& frame) {
  if (!Claims(data, size)) return false;
  JpegRead r;
  return Run(r, data, size, limits, no_exif, frame);
}
