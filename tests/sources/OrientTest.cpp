// orient=true: photos stand upright by their EXIF orientation in all three
// sources; without it they stay as stored.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/ScriptEnvironment.h"
#include "tests/support/FileBytes.h"
#include "tests/support/FrameBytes.h"
#include "tests/support/LibraryCall.h"
#include "tests/support/LibraryProgram.h"
#include "tests/support/Picture.h"
#include "tests/support/RegisteredHost.h"
#include "tests/support/TempDir.h"

using namespace trel::host;

namespace {

using Host = RegisteredHost;

// A JPEG of `p` whose EXIF block holds orientation v, as a camera writes
// it: an APP1 segment after the JFIF one, one IFD entry 0x0112.
std::string WriteTagged(const TempDir& dir, const std::string& name, const Picture& p, int v) {
  const std::string path = dir.file(name);
  WritePicture(path, p, false);
  std::string bytes = FileContents(path);
  size_t at = 2;  // after the start-of-image marker
  // The first segment is skipped by its own length, a big-endian number in bytes 4 and 5 that
  // counts those two bytes but not the marker before them. A length of 16 gives 4 + 16 = 20, the
  // first byte after the segment. The casts to uint8_t keep a byte above 0x7F from turning
  // negative where char is signed. Without an FF E0 segment the insertion point stays at 2.
  if (bytes.compare(2, 2, "\xFF\xE0") == 0)
    at = 4 + ((static_cast<uint8_t>(bytes[4]) << 8) | static_cast<uint8_t>(bytes[5]));
  // The explicit 24 is needed because the literal holds zero bytes, at the first of which the
  // string constructor would otherwise stop. The value v follows as a big-endian 16-bit number.
  // The last six zeros are two that fill up the entry's four-byte value field and four that say no
  // further IFD follows.
  const std::string payload =
      std::string("Exif\0\0MM\0\x2A\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01", 24) +
      static_cast<char>(0) + static_cast<char>(v) + std::string(6, '\0');
  // A segment's length counts its own two bytes but not the marker: 32 bytes of payload give 34,
  // written high byte first as 00 22.
  const size_t length = payload.size() + 2;
  const std::string segment = std::string("\xFF\xE1") + static_cast<char>(length >> 8) +
                              static_cast<char>(length & 0xFF) + payload;
  bytes.insert(at, segment);
  WriteBytes(path, bytes);
  return path;
}

// The stored picture as EXIF orientation v says to show it, by the
// definition of the eight values.
Picture Upright(const Picture& s, int v) {
  // Values 5 to 8 exchange rows and columns, so a stored 12 x 8 picture becomes 8 x 12. The number
  // of pixels, and so the size of the buffer, stays the same.
  const bool turned = v >= 5;
  Picture u;
  u.width = turned ? s.height : s.width;
  u.height = turned ? s.width : s.height;
  u.bgra.resize(s.bgra.size());
  const int w = s.width, h = s.height;
  for (int y = 0; y < u.height; ++y)
    for (int x = 0; x < u.width; ++x) {
      // The mapping runs backwards, from a place in the upright picture to the stored pixel it
      // shows, so no target pixel is left unset. With v = 6 and a stored 12 x 8 picture, target
      // (0, 0) takes stored (0, 7), the bottom left corner, and target (7, 0) takes stored (0, 0).
      int sx = x, sy = y;
      switch (v) {
        case 2: sx = w - 1 - x; break;
        case 3: sx = w - 1 - x, sy = h - 1 - y; break;
        case 4: sy = h - 1 - y; break;
        case 5: sx = y, sy = x; break;
        case 6: sx = y, sy = h - 1 - x; break;
        case 7: sx = w - 1 - y, sy = h - 1 - x; break;
        case 8: sx = w - 1 - y, sy = x; break;
        default: break;
      }
      std::copy(s.at(sx, sy), s.at(sx, sy) + 4, u.at(x, y));
    }
  return u;
}

// The picture is not square, so a missing turn shows in the clip's width and height as well as in
// its pixels.
TEST(Orient, AllEightOrientationsStandUpInEverySource) {
  TempDir dir;
  for (int v = 1; v <= 8; ++v) {
    const std::string path =
        WriteTagged(dir, "o" + std::to_string(v) + ".jpg", Pattern(12, 8, v), v);
    {
      LibraryCall lib;
      // Checked apart from the sources, so that a badly written tag is not mistaken for a source
      // that ignores it.
      ASSERT_EQ(static_cast<int>(lib.Read(path)->orientation), v) << "the tag is in the file";
    }
    // The expected pixels come from the file and not from Pattern, because JPEG compression
    // changes them.
    const Picture stored = ReadWithLibrary(path);
    const Picture upright = Upright(stored, v);
    for (const char* function : {"trelreadpic", "trelreadanim", "trelreadseq"}) {
      const bool seq = std::string(function) == "trelreadseq";
      Host host;
      const char* name = host.env.SaveString(path.c_str());
      for (const bool orient : {false, true}) {
        std::vector<std::pair<std::string, AVSValue>> args{{seq ? "file" : "filename", name},
                                                           {"orient", orient}};
        // The name holds no number, and the sequence starts at 0 by default, so stop 0 makes a
        // clip of one frame.
        if (seq) args.push_back({"stop", 0});
        PClip clip = host.Open(function, args);
        const Picture& want = orient ? upright : stored;
        EXPECT_EQ(clip->GetVideoInfo().width, want.width) << function << " " << v;
        EXPECT_EQ(clip->GetVideoInfo().height, want.height) << function << " " << v;
        EXPECT_TRUE(SamePixels(FromFrame(*clip->GetFrame(0, &host.env)), want))
            << function << " orientation " << v << " orient " << orient;
      }
    }
  }
}

// The expected bytes come from the library's own conversion and not from Upright, so a wrong idea
// of orientation 6 shared by the helper and the source would show here.
TEST(Orient, EqualsTheLibrarysOwnAutoOrientByteForByte) {
  TempDir dir;
  const std::string path = WriteTagged(dir, "portrait.jpg", Pattern(16, 10, 3), 6);
  Host host;
  PClip clip = host.Open("trelreadpic", {{"filename", path.c_str()}, {"orient", true}});
  EXPECT_TRUE(RawBytes(FromFrame(*clip->GetFrame(0, &host.env))) ==
              ConvertedRaw({path, "-auto-orient"}));
}

TEST(Orient, ASequenceTakesTheUprightSizeOfItsFirstPicture) {
  TempDir dir;
  // File 1 is missing; file 2 lies on its side, file 3 is stored upright,
  // file 4 lies on its other side.
  const std::string two = WriteTagged(dir, "p2.jpg", Pattern(12, 8, 2), 6);
  // All three pictures stand 8 x 12 when upright, so no frame is resized and the pixels can be
  // compared exactly.
  const std::string three = WriteTagged(dir, "p3.jpg", Pattern(8, 12, 3), 1);
  const std::string four = WriteTagged(dir, "p4.jpg", Pattern(12, 8, 4), 8);
  Host host;
  PClip clip = host.Open("trelreadseq", {{"file", host.env.SaveString(dir.file("p%d.jpg").c_str())},
                                         {"start", 1},
                                         {"stop", 4},
                                         {"orient", true}});
  EXPECT_EQ(clip->GetVideoInfo().width, 8);
  EXPECT_EQ(clip->GetVideoInfo().height, 12);
  // Frame n shows file start + n, so frame 0 belongs to the missing file 1. It is cleared, yet the
  // clip could open with the size of file 2.
  EXPECT_TRUE(AllBytesZero(*clip->GetFrame(0, &host.env)));
  EXPECT_TRUE(
      SamePixels(FromFrame(*clip->GetFrame(1, &host.env)), Upright(ReadWithLibrary(two), 6)));
  EXPECT_TRUE(SamePixels(FromFrame(*clip->GetFrame(2, &host.env)), ReadWithLibrary(three)));
  EXPECT_TRUE(
      SamePixels(FromFrame(*clip->GetFrame(3, &host.env)), Upright(ReadWithLibrary(four), 8)));
}

}  // namespace
