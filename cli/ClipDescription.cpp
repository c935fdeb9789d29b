/*
 * Renders a clip's properties as text, either as aligned lines for reading or as a single JSON
 * object. Both describers take the same VideoInfo and share PixelTypeName, so the two forms name a
 * pixel type alike. ReadingSettings turns hint bits into the text that DescribeForPeople takes as
 * its reading line; the JSON form does not carry it.
 */
#include "cli/ClipDescription.h"

#include <cstdint>
#include <cstdio>

#include "plugin/UnreadableFramesHint.h"

namespace trel::cli {

// The cast to unsigned prints a negative value as its bit pattern. The hex form takes "0x", eight
// digits and the ending zero, 11 bytes, so it fits the buffer.
std::string PixelTypeName(int pixel_type) {
  if (pixel_type == CS_BGR32) return "RGB32";
  if (pixel_type == CS_BGR64) return "RGB64";
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(pixel_type));
  return text;
}

// The last file number is worked out in 64 bits, because the sum could pass the range of int. With
// first number 5 and 300 frames the text reads "files 5 to 304".
std::string ReadingSettings(int reading, int first_number, int num_frames) {
  std::string s;
  auto add = [&s](const std::string& setting) { s += (s.empty() ? "" : ", ") + setting; };
  if (reading & kReadingScan)
    add("scan=true (files " + std::to_string(first_number) + " to " +
        std::to_string(int64_t{first_number} + num_frames - 1) + ")");
  if (reading & kReadingMissingHold) add("missing=\"hold\"");
  if (reading & kReadingMissingError) add("missing=\"error\"");
  if (reading & kReadingOrient) add("orient=true");
  if (reading & kReadingFitPad) add("fit=\"pad\"");
  if (reading & kReadingFitCrop) add("fit=\"crop\"");
  return s;
}

std::string DescribeForPeople(const VideoInfo& vi, const std::string& ffmpeg_line,
                              const std::string& ffplay_line, const std::string& reading) {
  const bool field_based = (vi.image_type & IT_FIELDBASED) != 0;
  const std::string size = std::to_string(vi.width) + "x" + std::to_string(vi.height);
  const std::string rate =
      std::to_string(vi.fps_numerator) + "/" + std::to_string(vi.fps_denominator);
  std::string audio = "none";
  if (vi.audio_samples_per_second != 0)
    audio = std::to_string(vi.audio_samples_per_second) + " Hz, " + std::to_string(vi.nchannels) +
            " channel(s), " + std::to_string(vi.num_audio_samples) + " samples";

  std::string s;
  s += "size:         " + size + "\n";
  s += "fps:          " + rate;
  // A zero denominator leaves only the fraction, since there is nothing to divide by. 30000/1001
  // adds " (29.970 fps)".
  if (vi.fps_denominator != 0) {
    char fps[32];
    std::snprintf(fps, sizeof fps, " (%.3f fps)",
                  static_cast<double>(vi.fps_numerator) / vi.fps_denominator);
    s += fps;
  }
  s += "\n";
  s += "frames:       " + std::to_string(vi.num_frames) + "\n";
  if (!reading.empty()) s += "reading:      " + reading + "\n";
  s += "pixel type:   " + PixelTypeName(vi.pixel_type) + "\n";
  s += "audio:        " + audio + "\n";
  s += "field-based:  " + std::string(field_based ? "yes" : "no") + "\n";
  s += "into ffmpeg:  " + ffmpeg_line + "\n";
  s += "into ffplay:  " + ffplay_line + "\n";
  return s;
}

std::string DescribeAsJson(const VideoInfo& vi) {
  auto b = [](bool v) { return v ? "true" : "false"; };
  // The pixel type is a string even when it is hex, as JSON has no hex numbers. No value here
  // needs escaping.
  return "{\"width\": " + std::to_string(vi.width) + ", \"height\": " + std::to_string(vi.height) +
         ", \"fps_numerator\": " + std::to_string(vi.fps_numerator) +
         ", \"fps_denominator\": " + std::to_string(vi.fps_denominator) +
         ", \"num_frames\": " + std::to_string(vi.num_frames) + ", \"pixel_type\": \"" +
         PixelTypeName(vi.pixel_type) + "\"" +
         ", \"has_audio\": " + b(vi.audio_samples_per_second != 0) +
         ", \"field_based\": " + b((vi.image_type & IT_FIELDBASED) != 0) + "}\n";
}

}  // namespace trel::cli
