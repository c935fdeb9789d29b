// Bad input end to end through the trel command, one table: every case
// ends in the clear error at construction (with its script location and no
// output), or in frames equal to the library's own reading of the file, or
// in a black frame. Never a crash, a hang or a half-written output; no case
// may run a command (each runs in its own folder, where MARKER must never
// appear).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/reliability/Fixtures.h"
#include "tests/reliability/TrelRun.h"
#include "tests/support/Picture.h"
#include "tests/support/TempDir.h"

namespace {

// kPixelsOrError is settled before the results are checked: the test body reads the file with the
// library and replaces it by kPixels or kError.
enum class Want {
  kError,          // status 1, "trel: s.trel:LINE:COL: MESSAGE", nothing written
  kPixels,         // the library's own reading of `file`, image `index`
  kPixelsOrError,  // the library's reading if it reads the file at all, else the error
  kBlack,          // one frame of width x height, every byte 0
};

// What one case expects of its script, which is saved as s.trel in the case's folder. Which fields
// count depends on want: message, line and column for an error, file and index for pixels, width
// and height for black. The file name is relative to that folder, as in the script.
struct Expect {
  std::string script;
  Want want = Want::kError;
  std::string message;
  int line = 1;
  int column = 1;
  // For an error with one of the two fixed texts, a name given here must also appear in the
  // message, quoted and followed by a colon; left empty, that check is skipped.
  std::string file;
  int index = 0;
  std::vector<std::string> options;  // before the script, e.g. --frames
  int width = 0, height = 0;
};

// One row of the table. The fixture files are written by make when the test runs, into that test's
// own folder, so building the static table touches no disk.
struct BadInput {
  const char* name;
  std::function<Expect(const TempDir&)> make;
};
// GoogleTest finds this overload by argument-dependent lookup and shows the case's name in its
// reports; without it the parameter would be printed as raw bytes.
void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

// Adds the quotes and escapes nothing, so the text must hold no quote of its own.
std::string Q(const std::string& s) { return "\"" + s + "\""; }

Expect Error(std::string script, std::string message, int line = 1, int column = 1) {
  Expect e;
  e.script = std::move(script);
  e.message = std::move(message);
  e.line = line;
  e.column = column;
  return e;
}

Expect Pixels(std::string script, std::string file, int index = 0) {
  Expect e;
  e.script = std::move(script);
  e.want = Want::kPixels;
  e.file = std::move(file);
  e.index = index;
  return e;
}

// The message is set even when pixels are wanted, because a kPixelsOrError case may turn into
// kError later and then needs it.
Expect PicOf(const std::string& file, Want want = Want::kPixels) {
  Expect e = Pixels("trelreadpic(" + Q(file) + ")\n", file);
  e.want = want;
  e.message = "Couldn't open picture!!";
  return e;
}

// The file must be longer than keep, or resize would pad it with zeros instead of cutting. A
// failed ASSERT leaves just this helper; the test body stops the case through HasFatalFailure.
void Truncate(const std::string& path, size_t keep) {
  std::vector<char> b = ReadBytes(path);
  ASSERT_GT(b.size(), keep);
  b.resize(keep);
  WriteBytes(path, b);
}

// A linear congruential generator: unsigned arithmetic wraps by definition, so a seed gives the
// same bytes on each run. The shift takes bits 16 to 23, since the lowest bits of such a generator
// repeat after short periods.
std::vector<char> Noise(size_t n, uint32_t seed) {
  std::vector<char> v(n);
  for (char& c : v) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 16);
  return v;
}

// A picture file of that kind, checked to really be of it.
Expect KindCase(const TempDir& dir, Kind kind, const std::string& file) {
  // At 13 pixels wide, an 8-bit BMP row holds 13 bytes padded to 16 and a 4-bit row 7 bytes padded
  // to 8, so a reader that ignores row padding gives wrong pixels.
  WriteKind(dir.file(file), kind, 13, 7);
  // Read for every kind, but its two values mean something just in the PNG cases below; for the
  // other formats they are whatever bytes lie there.
  const PngHeader h = ReadPngHeader(dir.file(file));
  switch (kind) {
    case Kind::kPng16:
      EXPECT_EQ(h.depth, 16);
      EXPECT_EQ(h.color_type, 2);
      break;
    case Kind::kGrey: EXPECT_EQ(h.color_type, 0); break;
    case Kind::kPalette: EXPECT_EQ(h.color_type, 3); break;
    case Kind::kGreyAlpha: EXPECT_EQ(h.color_type, 4); break;
    case Kind::kCmykJpeg: EXPECT_EQ(LibraryColorspace(dir.file(file)), "CMYK"); break;
    // WriteKind gives pixel (0, 0) an alpha of 40000 out of 65535, about 156 out of 255, so a
    // value of 255 here means that the alpha was lost.
    case Kind::kTiffAlpha: EXPECT_LT(ReadAsSrgb(dir.file(file)).at(0, 0)[3], 255); break;
    case Kind::kTga: EXPECT_EQ(TgaType(dir.file(file)), 2); break;
    case Kind::kTgaRle: EXPECT_EQ(TgaType(dir.file(file)), 10); break;
    case Kind::kTgaGrey: EXPECT_EQ(TgaType(dir.file(file)), 3); break;
    case Kind::kBmp8:
    case Kind::kBmp4: EXPECT_EQ(BmpCompression(dir.file(file)), 0); break;
    case Kind::kBmpRle8: EXPECT_EQ(BmpCompression(dir.file(file)), 1); break;
    case Kind::kBmpOs2: EXPECT_EQ(BmpCompression(dir.file(file)), -1); break;
  }
  return PicOf(file);
}

const BadInput kCases[] = {
    // Files.
    {"empty_file",
     [](const TempDir& d) {
       WriteBytes(d.file("e.png"), "");
       return PicOf("e.png", Want::kError);
     }},
    {"truncated_png",
     [](const TempDir& d) {
       WritePicture(d.file("t.png"), Pattern(64, 48, 1));
       Truncate(d.file("t.png"), ReadBytes(d.file("t.png")).size() / 2);
       return PicOf("t.png", Want::kPixelsOrError);
     }},
    {"png_cut_inside_its_header",
     [](const TempDir& d) {
       WritePicture(d.file("t.png"), Pattern(64, 48, 1));
       // 20 bytes hold the 8-byte signature, the length and type of IHDR (8 bytes) and the width
       // (4 bytes); the height and all after it are gone.
       Truncate(d.file("t.png"), 20);
       return PicOf("t.png", Want::kError);
     }},
    {"truncated_gif",
     [](const TempDir& d) {
       WriteImages(d.file("t.gif"), {Pattern(16, 16, 1), Pattern(16, 16, 2), Pattern(16, 16, 3)});
       Truncate(d.file("t.gif"), ReadBytes(d.file("t.gif")).size() * 2 / 3);
       // PicOf supplies the message and the file, then the script is replaced. If the library
       // cannot read image 0, the animation reader must therefore fail with the same opening text
       // as the picture reader.
       Expect e = PicOf("t.gif", Want::kPixelsOrError);
       e.script = "trelreadanim(\"t.gif\")\n";
       e.options = {"--frames", "0"};
       return e;
     }},
    {"random_bytes_named_png",
     [](const TempDir& d) {
       WriteBytes(d.file("r.png"), Noise(4096, 7));
       return PicOf("r.png", Want::kError);
     }},
    {"a_directory",
     [](const TempDir& d) {
       mkdir(d.file("pics.png").c_str(), 0755);
       return PicOf("pics.png", Want::kError);
     }},
    {"png_claiming_100000_by_100000",
     [](const TempDir& d) {
       // Decoded at 4 bytes a pixel this would need 40 GB, far over the 1 GB the test allows the
       // process, so the size has to be refused before the memory is used.
       WriteClaimingPng(d.file("huge.png"), 100000, 100000);
       return PicOf("huge.png", Want::kError);
     }},
    {"png_16_bit", [](const TempDir& d) { return KindCase(d, Kind::kPng16, "deep.png"); }},
    {"png_grey", [](const TempDir& d) { return KindCase(d, Kind::kGrey, "grey.png"); }},
    {"png_palette", [](const TempDir& d) { return KindCase(d, Kind::kPalette, "pal.png"); }},
    {"png_grey_alpha", [](const TempDir& d) { return KindCase(d, Kind::kGreyAlpha, "ga.png"); }},
    {"jpeg_cmyk", [](const TempDir& d) { return KindCase(d, Kind::kCmykJpeg, "cmyk.jpg"); }},
    {"tiff_alpha", [](const TempDir& d) { return KindCase(d, Kind::kTiffAlpha, "alpha.tif"); }},
    // No alpha channel: A = 255 whatever the coder left in the opacity sample.
    {"tga", [](const TempDir& d) { return KindCase(d, Kind::kTga, "plain.tga"); }},
    {"tga_rle", [](const TempDir& d) { return KindCase(d, Kind::kTgaRle, "rle.tga"); }},
    {"tga_grey", [](const TempDir& d) { return KindCase(d, Kind::kTgaGrey, "grey.tga"); }},
    {"bmp_palette_8", [](const TempDir& d) { return KindCase(d, Kind::kBmp8, "p8.bmp"); }},
    {"bmp_rle8", [](const TempDir& d) { return KindCase(d, Kind::kBmpRle8, "rle8.bmp"); }},
    {"bmp_palette_4", [](const TempDir& d) { return KindCase(d, Kind::kBmp4, "p4.bmp"); }},
    {"bmp_os2", [](const TempDir& d) { return KindCase(d, Kind::kBmpOs2, "os2.bmp"); }},
    {"gif_of_1000_frames",
     [](const TempDir& d) {
       std::vector<Picture> frames;
       // The two changing channels make each frame unique: i wraps every 256 frames, while i / 4
       // stays within a byte up to 249. Frame 999 gets 231 and 249; a reader that returned frame
       // 231 would show 231 and 57.
       for (int i = 0; i < 1000; ++i)
         frames.push_back(Solid(2, 2, static_cast<uint8_t>(i), 0, static_cast<uint8_t>(i / 4)));
       WriteImages(d.file("many.gif"), frames, false);
       // Confirms that the writer merged or dropped no frame, so that index 999 is really the last
       // image.
       EXPECT_EQ(CountImages(d.file("many.gif")), 1000u);
       Expect e = Pixels("trelreadanim(\"many.gif\")\n", "many.gif", 999);
       e.options = {"--frames", "999"};
       return e;
     }},

    // Names and patterns.
    {"name_of_255_characters",
     [](const TempDir& d) {
       // 251 characters and ".png" make 255, the longest name accepted; the next case has one more
       // and is refused for its length, with no file written.
       const std::string name = std::string(251, 'n') + ".png";
       WritePicture(d.file(name), Pattern(5, 4, 2));
       return PicOf(name);
     }},
    {"name_of_256_characters",
     [](const TempDir&) {
       return Error("trelreadpic(" + Q(std::string(252, 'n') + ".png") + ")\n",
                    "trelreadpic: filename is longer than 255 characters");
     }},
    {"anim_name_of_256_characters",
     [](const TempDir&) {
       return Error("trelreadanim(" + Q(std::string(252, 'n') + ".gif") + ")\n",
                    "trelreadanim: filename is longer than 255 characters");
     }},
    {"pattern_of_255_characters",
     [](const TempDir& d) {
       // The limit applies to the pattern as written: 247 characters and the 8 of "%02d.png" make
       // 255. The name it expands to for 3 has 253.
       const std::string pattern = std::string(247, 'p') + "%02d.png";
       WritePicture(d.file(std::string(247, 'p') + "03.png"), Pattern(6, 5, 3));
       Expect e = Pixels("trelreadseq(" + Q(pattern) + ", start=3, stop=3)\n",
                         std::string(247, 'p') + "03.png");
       return e;
     }},
    {"pattern_of_256_characters",
     [](const TempDir&) {
       return Error("trelreadseq(" + Q(std::string(248, 'p') + "%02d.png") + ")\n",
                    "trelreadseq: pattern is longer than 255 characters");
     }},
    {"pattern_with_s",
     [](const TempDir&) {
       return Error("trelreadseq(\"img%s.png\")\n",
                    "trelreadseq: pattern \"img%s.png\" has an unsupported conversion \"%s\"");
     }},
    {"pattern_with_n",
     [](const TempDir&) {
       return Error("trelreadseq(\"img%n.png\")\n",
                    "trelreadseq: pattern \"img%n.png\" has an unsupported conversion \"%n\"");
     }},
    {"pattern_with_two_conversions",
     [](const TempDir&) {
       return Error("trelreadseq(\"img%d_%04d.png\")\n",
                    "trelreadseq: pattern \"img%d_%04d.png\" may hold only one integer conversion");
     }},
    {"width_past_the_library_name_field",
     [](const TempDir& d) {
       // The pattern is short and has a single valid conversion, but expands 1 to a field of 5000
       // characters. img1.png exists, so a reader that dropped or clipped the width might find it
       // and wrongly succeed.
       WritePicture(d.file("img1.png"), Pattern(4, 4, 1));
       return Error("trelreadseq(\"img%5000d.png\", 1, 1)\n", "No image found! Check filename(s)!");
     }},

    // Scripts: each error at its place.
    {"unbalanced_parentheses",
     [](const TempDir&) {
       // The second line has 21 characters and one parenthesis still open, so the error stands at
       // column 22, just past the last character. The valid first line shows that lines are
       // counted.
       return Error("x = trelreadpic()\ntrelreadpic((\"a.png\")\n",
                    "expected \",\" or \")\", found end of line", 2, 22);
     }},
    {"unterminated_string",
     [](const TempDir&) {
       // The error points at the opening quote, column 15, after two spaces, the 11 letters of the
       // name and the parenthesis, and not at the line's end where the string runs out.
       return Error("\n  trelreadpic(\"a.png)\n", "unterminated string", 2, 15);
     }},
    {"unknown_function",
     [](const TempDir&) {
       return Error("trelreadpic()\ntrelread(\"a.png\")\n", "unknown function \"trelread\"", 2, 1);
     }},
    {"clip_where_an_int_is_expected",
     [](const TempDir&) {
       // A wrong argument type is reported at the start of the call, column 1, and not at the
       // argument; the parameter's name tells which one it is.
       return Error("c = trelreadpic()\ntrelreadseq(\"a%d.png\", c)\n",
                    "trelreadseq: parameter \"start\" expects an integer, got a clip", 2, 1);
     }},
    {"integer_literal_out_of_range",
     [](const TempDir&) {
       // 2147483648 is one more than the largest 32-bit signed integer. The column is that of its
       // first digit, 29, not of the call.
       return Error("trelreadseq(\"a%d.png\", stop=2147483648)\n",
                    "integer 2147483648 is out of the 32-bit range", 1, 29);
     }},

    // Nothing that begins with '|' runs a command.
    {"name_beginning_with_a_pipe",
     [](const TempDir&) { return PicOf("|touch MARKER", Want::kError); }},
    {"pattern_beginning_with_a_pipe",
     [](const TempDir&) {
       return Error("trelreadseq(\"|touch MARKER%d\", 0, 2)\n",
                    "No image found! Check filename(s)!");
     }},
    {"option_word_beginning_with_a_pipe",
     [](const TempDir& d) {
       WritePicture(d.file("p.png"), Pattern(6, 4, 5));
       // The option must leave the picture as it was: the expected pixels are those of p.png
       // itself.
       return Pixels("trelreadpic(\"p.png\").trelmog(\"|touch MARKER\")\n", "p.png");
     }},
    {"write_option_to_a_pipe",
     [](const TempDir& d) {
       WritePicture(d.file("p.png"), Pattern(6, 4, 5));
       return Pixels("trelreadpic(\"p.png\").trelmog(\"-write\", \"|touch MARKER\")\n", "p.png");
     }},

    // At frame time: a file that cannot be read is a black frame.
    {"sequence_file_empty_at_frame_time",
     [](const TempDir& d) {
       // The first file is good, so the clip can be made and takes its 7 x 3 size from it; the bad
       // file is met when frame 1 is asked for, too late for an error at construction.
       WritePicture(d.file("s0.png"), Pattern(7, 3, 1));
       WriteBytes(d.file("s1.png"), "");
       Expect e;
       e.script = "trelreadseq(\"s%d.png\", 0, 1)\n";
       e.want = Want::kBlack;
       e.options = {"--frames", "1"};
       e.width = 7;
       e.height = 3;
       return e;
     }},
    {"sequence_file_random_bytes_at_frame_time",
     [](const TempDir& d) {
       WritePicture(d.file("s0.png"), Pattern(7, 3, 1));
       WriteBytes(d.file("s1.png"), Noise(300, 3));
       Expect e;
       e.script = "trelreadseq(\"s%d.png\", 0, 1)\n";
       e.want = Want::kBlack;
       e.options = {"--frames", "1"};
       e.width = 7;
       e.height = 3;
       return e;
     }},
};

class BadInputThroughTrel : public testing::TestWithParam<BadInput> {};

// Builds the case's files and script, runs trel on them in a child process, and compares its
// status, output and error text with the expectation. The child keeps a crash or a hang from
// taking the test program down and lets its peak memory be measured.
TEST_P(BadInputThroughTrel, ClearErrorOrRightFrame) {
  TempDir dir;
  Expect e = GetParam().make(dir);
  // A fatal failure inside a helper returns from that helper alone, so without this line the test
  // would go on with a fixture that was not made.
  if (HasFatalFailure()) return;
  // The temporary stream is closed at the end of this statement, so the script is complete on disk
  // before trel opens it.
  std::ofstream(dir.file("s.trel")) << e.script;

  // How much of a cut file can be read is up to the installed library, so the library decides here
  // which of the two results trel must give.
  if (e.want == Want::kPixelsOrError) {
    bool readable = true;
    try {
      ReadAsSrgb(dir.file(e.file), e.index);
    } catch (const std::exception&) {
      readable = false;
    }
    e.want = readable ? Want::kPixels : Want::kError;
  }

  std::vector<std::string> args{"raw"};
  args.insert(args.end(), e.options.begin(), e.options.end());
  args.push_back("s.trel");
  const ChildResult r = RunTrel(args, dir.path(), 120);
  ASSERT_FALSE(r.timed_out) << "trel hung";
  EXPECT_LT(r.status, 128) << "trel died of a signal\n" << r.err;
  EXPECT_LT(r.max_rss_kb, 1024 * 1024) << "memory not bounded";

  switch (e.want) {
    case Want::kError: {
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_EQ(r.out.size(), 0u) << "output before the error";
      const std::string where =
          "trel: s.trel:" + std::to_string(e.line) + ":" + std::to_string(e.column) + ": ";
      if (e.message == "Couldn't open picture!!" ||
          e.message == "No image found! Check filename(s)!") {
        // The fixed text comes first; the name and the reason follow on its line.
        EXPECT_EQ(r.err.substr(0, where.size() + e.message.size() + 1), where + e.message + " ");
        // The first newline must be the last character: the message is one line, even with the
        // library's reason in it.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        if (!e.file.empty()) {
          EXPECT_NE(r.err.find(Q(e.file) + ": "), std::string::npos) << r.err;
        }
      } else if (!e.message.empty()) {
        // Errors without a reason from the library are compared whole, so any extra text or second
        // line fails.
        EXPECT_EQ(r.err, where + e.message + "\n");
      }
      // A failed render leaves no file under any name.
      const ChildResult render =
          RunTrel({"render", "--quiet", "-o", "out/f%03d.png", "s.trel"}, dir.path(), 120);
      EXPECT_EQ(render.status, 1) << render.err;
      struct stat st;
      EXPECT_NE(stat(dir.file("out/f000.png").c_str(), &st), 0);
      break;
    }
    case Want::kPixels: {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      const Picture want = ReadAsSrgb(dir.file(e.file), e.index);
      // Fatal on purpose: std::equal below takes its length from want alone and would read past
      // the end of a shorter output.
      ASSERT_EQ(r.out.size(), want.bgra.size());
      EXPECT_TRUE(std::equal(want.bgra.begin(), want.bgra.end(),
                             reinterpret_cast<const uint8_t*>(r.out.data())))
          << "pixels differ from the library's own reading";
      break;
    }
    case Want::kBlack:
      EXPECT_EQ(r.status, 0) << r.err;
      // Four bytes a pixel, alpha included: a 7 x 3 frame is exactly 84 zero bytes.
      EXPECT_EQ(r.out, std::string(static_cast<size_t>(e.width) * e.height * 4, '\0'));
      break;
    // Not reached, as this value was replaced above; listed so that the switch names each
    // enumerator.
    case Want::kPixelsOrError: break;
  }
  EXPECT_NE(access(dir.file("MARKER").c_str(), F_OK), 0) << "a command ran";
}

// The case's name becomes part of the test's name, so each must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, BadInputThroughTrel, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<BadInput>& i) { return i.param.name; });

}  // namespace
