// A clip's description as trel info prints it: for people, or as one JSON
// object for programs.
#pragma once

#include <string>

#include "plugin/avisynth.h"

namespace trel::cli {

// "RGB32", "RGB64", or the number in hex for pixel types trel does not name.
std::string PixelTypeName(int pixel_type);

// How a source reads its files, from its kReadingHint bits and the file
// number of its frame 0: `scan=true (files 1 to 300), missing="hold"`;
// empty for a source read as by default.
std::string ReadingSettings(int reading, int first_number, int num_frames);

// Lines of "field: value", with a "reading:" line where `reading` is not
// empty, ending with the ffmpeg line that reads the output of trel raw and
// the ffplay line that shows it.
std::string DescribeForPeople(const VideoInfo& vi, const std::string& ffmpeg_line,
                              const std::string& ffplay_line,
                              const std::string& reading = std::string());

// One line: {"width": 70, ...} with exactly the keys width, height,
// fps_numerator, fps_denominator, num_frames, pixel_type, has_audio,
// field_based.
std::string DescribeAsJson(const VideoInfo& vi);

}  // namespace trel::cli
