// 300 frame requests over the four functions, with failed reads at
// construction and at frame time and script errors raised from the plug-in
// and from the language, each in a fresh session. Run under valgrind (make
// leak-check) or in the sanitizer build, it shows any leak or bad access.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "host/ScriptError.h"
#include "host/Session.h"
#include "tests/reliability/Fixtures.h"
#include "tests/support/Picture.h"
#include "tests/support/TempDir.h"

using namespace trel::host;

namespace {

const std::string kPlugin = TREL_BUILD_DIR "/libtrel.so";

struct Job {
  std::string script;
  std::vector<int> frames;  // empty: the script must fail
};

}  // namespace

int main() {
  TempDir dir;
  if (chdir(dir.path().c_str()) != 0) return 2;
  WritePicture("pic.png", Pattern(40, 30, 1, true));
  WriteImages("anim.gif", {Pattern(16, 12, 1), Pattern(12, 8, 2), Pattern(16, 12, 3)});
  for (int i = 0; i < 10; i += 2)
    WritePicture("s" + std::to_string(i) + ".png", Pattern(24, 16, i));
  WritePicture("s5.png", Pattern(31, 9, 5));   // another size: resampled
  std::ofstream("s7.png") << "not a picture";  // unreadable at frame time
  // Formats without alpha whose coders leave the opacity sample unset:
  // memcheck reports any read of it that reaches a frame's use.
  WriteKind("plain.tga", Kind::kTga, 40, 30);
  WriteKind("rle.tga", Kind::kTgaRle, 40, 30);
  WriteKind("p4.bmp", Kind::kBmp4, 40, 30);
  WriteKind("rle8.bmp", Kind::kBmpRle8, 40, 30);
  // Damaged files: no byte the decoder never wrote may reach a frame.
  WriteDamaged("d0.tif", Damage::kTiffStripCut);
  WriteDamaged("d1.bmp", Damage::kBmpBadIndex);
  WriteDamaged("d2.bmp", Damage::kBmpRleCut);
  WriteDamaged("d3.jpg", Damage::kJpegCut);
  WriteDamaged("d4.png", Damage::kPngCut);
  WriteDamaged("pages.tif", Damage::kTiffStripCut, 3, 1);

  std::vector<int> seq_frames, anim_frames;
  for (int n = 0; n < 12; ++n) seq_frames.push_back(n);
  for (int n = -4; n < 5; ++n) anim_frames.push_back(n);
  const std::vector<Job> jobs = {
      {"trelreadpic(\"pic.png\")", {0, 0, 5}},
      {"trelreadpic()", {0}},
      {"trelreadanim(\"anim.gif\")", anim_frames},
      {"trelreadanim(\"anim.gif\", coalesce=true)", {0, 1, 2, 1, -1, 3}},
      {"trelreadanim(\"gif:anim.gif\", coalesce=true)", {2, 0}},
      {"trelreadseq(\"s%d.png\", 0, 11, textmode=1, posx=-1, posy=-1)", seq_frames},
      {"trelreadseq(\"s%d.png\", 0, 11, textmode=2).trelmog(\"-blur\", \"0x1\")", {0, 5, 7, 11}},
      {"trelreadpic(\"pic.png\").trelmog(\"-resize\", \"50%\", \"-negate\")", {0, 1}},
      {"trelreadanim(\"anim.gif\").trelmog(\"+matte\", \"-rotate\", \"90\")", {0, 2}},
      {"trelreadpic(\"pic.png\").trelmog(\"-write\", \"|true\")", {0}},
      {"trelreadpic(\"plain.tga\")", {0}},
      {"trelreadpic(\"rle.tga\").trelmog(\"-resize\", \"50%\")", {0}},
      {"trelreadseq(\"p4.bmp\", 0, 1)", {0}},
      {"trelreadpic(\"rle8.bmp\").trelmog(\"-negate\")", {0}},
      {"trelreadseq(\"d%d.tif\", 0, 0)", {}},
      {"trelreadseq(\"d%d.jpg\", 3, 3)", {0, 0}},
      {"trelreadpic(\"d3.jpg\")", {0, 0}},
      {"trelreadanim(\"pages.tif\")", {0, 1, 2}},
      {"trelreadanim(\"pages.tif\", coalesce=true)", {0, 1, 2}},
      {"trelreadpic(\"d1.bmp\")", {}},
      {"trelreadpic(\"d2.bmp\")", {}},
      {"trelreadpic(\"missing.png\")", {}},
      {"trelreadanim(\"s7.png\")", {}},
      {"trelreadseq(\"none%d.png\", 0, 20)", {}},
      {"trelreadseq(\"s%s.png\")", {}},
      {"trelreadpic(\"pic.png\").trelmog(\"-this-is-far-too-long-a-word\")", {}},
      {"trelreadpic(\"pic.png\"", {}},
      {"trelreadpic(\"pic.png\").nosuch()", {}},
      {"trelreadseq(\"s%d.png\", trelreadpic())", {}},
  };

  int requests = 0, errors = 0;
  long zero_bytes = 0;
  while (requests < 300) {
    for (const Job& job : jobs) {
      try {
        Session session(kPlugin);
        session.Evaluate(job.script, "leak.trel");
        for (int n : job.frames) {
          const PVideoFrame frame = session.GetFrame(n);
          // Every byte of the picture is looked at, so that memcheck
          // reports any the plug-in left undefined.
          for (int y = 0; y < frame->GetHeight(); ++y) {
            const uint8_t* row =
                frame->GetReadPtr() + static_cast<ptrdiff_t>(y) * frame->GetPitch();
            for (int x = 0; x < frame->GetRowSize(); ++x)
              if (row[x] == 0) ++zero_bytes;
          }
          ++requests;
        }
        if (job.frames.empty()) {
          std::fprintf(stderr, "leak_driver: %s should have failed\n", job.script.c_str());
          return 1;
        }
      } catch (const ScriptError&) {
        if (!job.frames.empty()) throw;
        ++errors;
      }
    }
  }
  std::printf("leak_driver: %d frame requests, %d script errors, %ld zero bytes\n", requests,
              errors, zero_bytes);
  return 0;
}
