// Hostile pictures and names through the trel command. Stand-ins for every
// converter the library's delegates name lie first on PATH and leave a
// marker when run. Each hostile picture ends as "Couldn't open picture!!"
// when it is the clip's picture and as a black frame in a sequence (also
// in a worker); no program runs, no outside file's pixels arrive, no file
// is lost, and every run stays under kMemoryBoundKb.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/reliability/HostileFiles.h"
#include "tests/reliability/TrelRun.h"
#include "tests/support/FileBytes.h"
#include "tests/support/FolderEntries.h"
#include "tests/support/Picture.h"
#include "tests/support/TempDir.h"

namespace {

// Far above what any case needs when bounded, far below what the text bomb
// (512 MiB) or the long list takes when not. The address sanitizer's shadow
// and quarantine come on top of that.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kMemoryBoundKb = 1024 * 1024;
#else
constexpr long kMemoryBoundKb = 384 * 1024;
#endif
constexpr int kW = 8, kH = 6;

const char* const kConverters[] = {
    "blender",     "bpgdec",         "curl",      "cwebp",    "display",      "dot",
    "dvips",       "dwebp",          "ffmpeg",    "gimp",     "gs",           "gxps",
    "hp2xx",       "html2ps",        "ilbmtoppm", "inkscape", "lepton",       "libreoffice",
    "lpr",         "mrsidgeodecode", "pcl6",      "potrace",  "rsvg-convert", "tesseract",
    "ufraw-batch", "uniconvertor",   "wget",      "xdg-open"};

// The folder of one case: stand-ins on PATH, the outside picture `secret`
// (solid red) that no frame may show, the first sequence file s0.png.
struct Place {
  TempDir dir;
  std::string secret = dir.file("secret.png");
  Place() {
    mkdir(dir.file("bin").c_str(), 0755);
    for (const char* program : kConverters) {
      const std::string stand_in = dir.file("bin/") + program;
      WriteBytes(stand_in, "#!/bin/sh\ntouch '" + dir.file("MARKER-") + program + "'\n");
      chmod(stand_in.c_str(), 0755);
    }
    WriteSolidPng(secret, kW, kH, 255, 0, 0);
    WriteSolidPng(dir.file("s0.png"), kW, kH, 0, 255, 0);
  }
  std::vector<std::string> Markers() const {
    std::vector<std::string> found;
    for (const char* program : kConverters)
      if (access((dir.file("MARKER-") + program).c_str(), F_OK) == 0) found.push_back(program);
    if (access(dir.file("MARKER-msl.png").c_str(), F_OK) == 0) found.push_back("msl");
    return found;
  }
  ChildResult Run(const std::vector<std::string>& args, const std::string& script,
                  const std::vector<std::pair<std::string, std::string>>& env = {}) const {
    WriteBytes(dir.file("s.trel"), script);
    ChildOptions options = TrelOptions(dir.path());
    options.env.insert(options.env.end(), env.begin(), env.end());
    const char* path = std::getenv("PATH");
    options.env.emplace_back("PATH", dir.file("bin") + ":" + (path ? path : "/usr/bin:/bin"));
    std::vector<std::string> argv{kTrel};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back("s.trel");
    return ChildProcess(argv, options).Finish(60);
  }
};

struct Hostile {
  const char* name;
  // Makes the hostile thing and gives the name a script uses for it. In a
  // sequence case it is made as `file` (s1.png), which is also its name.
  std::function<std::string(const Place&, const std::string& file)> make;
  bool sequence = true;
};
void PrintTo(const Hostile& c, std::ostream* os) { *os << c.name; }

std::string Q(const std::string& s) { return "\"" + s + "\""; }

Hostile Content(const char* name, std::string bytes) {
  return {name, [bytes](const Place&, const std::string& file) {
            WriteBytes(file, bytes);
            return file;
          }};
}

const Hostile kCases[] = {
    // Content that picks a reader which starts a converter or reads other files.
    {"svg_drawing_an_outside_picture",
     [](const Place& p, const std::string& file) {
       WriteBytes(file,
                  "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
                  "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"8\" height=\"6\">"
                  "<image xlink:href=\"" +
                      p.secret + "\" width=\"8\" height=\"6\"/></svg>\n");
       return file;
     }},
    Content("dot_graph", "digraph G { a -> b; }\n"),
    Content("fig_drawing", "#FIG 3.2\nLandscape\n"),
    Content("hpgl_plot", "IN;PU0,0;PD100,100;\n"),
    Content("cgm_metafile", "BEGMF \"x\";\n"),
    Content("ilbm_picture",
            std::string("FORM\0\0\0\x20ILBMBMHD\0\0\0\x14", 20) + std::string(20, '\0')),
    Content("pcl_page",
            "\x1b"
            "E\x1b&l0O\x1b*t300R"),
    Content("postscript_page", "%!PS-Adobe-3.0\n1 0 0 setrgbcolor clippath fill showpage\n"),
    // Names that pick such a reader.
    {"mvg_drawing_an_outside_picture",
     [](const Place& p, const std::string&) {
       WriteBytes(p.dir.file("draw.mvg"),
                  "push graphic-context\nviewbox 0 0 8 6\nimage over 0,0 8,6 '" + p.secret +
                      "'\npop graphic-context\n");
       return std::string("mvg:draw.mvg");
     },
     false},
    {"msl_script",
     [](const Place& p, const std::string&) {
       WriteBytes(p.dir.file("job.msl"), "<?xml version=\"1.0\"?>\n<image><read filename=\"" +
                                             p.secret + "\"/><write filename=\"" +
                                             p.dir.file("MARKER-msl.png") + "\"/></image>\n");
       return std::string("msl:job.msl");
     },
     false},
    {"msl_by_extension",
     [](const Place& p, const std::string&) {
       WriteBytes(p.dir.file("job.msl"), "<?xml version=\"1.0\"?>\n<image><read filename=\"" +
                                             p.secret + "\"/><write filename=\"" +
                                             p.dir.file("MARKER-msl.png") + "\"/></image>\n");
       return p.dir.file("job.msl");
     },
     false},
    {"text_of_an_outside_file",
     [](const Place& p, const std::string&) { return "text:" + p.secret; }, false},
    {"ephemeral_read_deletes",
     [](const Place& p, const std::string&) { return "ephemeral:" + p.secret; }, false},
    {"https_url",
     [](const Place&, const std::string&) { return std::string("https://127.0.0.1:9/a.png"); },
     false},
    {"ftp_url",
     [](const Place&, const std::string&) { return std::string("ftp://127.0.0.1:9/a.png"); },
     false},
    // Names that are no regular file, or no file at all.
    {"fifo",
     [](const Place&, const std::string& file) {
       mkfifo(file.c_str(), 0600);
       return file;
     }},
    {"directory",
     [](const Place&, const std::string& file) {
       mkdir(file.c_str(), 0755);
       return file;
     }},
    {"device",
     [](const Place&, const std::string& file) {
       symlink("/dev/zero", file.c_str());
       return file;
     }},
    {"socket",
     [](const Place&, const std::string& file) {
       const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
       sockaddr_un addr{};
       addr.sun_family = AF_UNIX;
       std::strncpy(addr.sun_path, file.c_str(), sizeof addr.sun_path - 1);
       bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
       close(fd);
       return file;
     }},
    {"standard_input", [](const Place&, const std::string&) { return std::string("-"); }, false},
    {"standard_input_as_png", [](const Place&, const std::string&) { return std::string("png:-"); },
     false},
    {"descriptor", [](const Place&, const std::string&) { return std::string("fd:0"); }, false},
    // Prefixes in front of prefixes, wildcards and the screen.
    {"fifo_behind_two_prefixes",
     [](const Place& p, const std::string&) {
       mkfifo(p.dir.file("pipe").c_str(), 0600);
       return "tile:png:" + p.dir.file("pipe");
     },
     false},
    {"link_to_fifo_behind_prefixes",
     [](const Place& p, const std::string&) {
       mkfifo(p.dir.file("pipe").c_str(), 0600);
       symlink(p.dir.file("pipe").c_str(), p.dir.file("link").c_str());
       return "tile:tile:" + p.dir.file("link");
     },
     false},
    {"wildcard_matching_a_fifo",
     [](const Place& p, const std::string&) {
       mkdir(p.dir.file("d").c_str(), 0700);
       mkfifo(p.dir.file("d/f1").c_str(), 0600);
       return "vid:" + p.dir.file("d/f*");
     },
     false},
    {"x_display", [](const Place&, const std::string&) { return std::string("x:root"); }, false},
    // 275 MB of colour profile packed into under 500 KB.
    {"packed_icc_bomb",
     [](const Place&, const std::string& file) {
       WriteIccBombJpeg(file, 4200, true);
       return file;
     }},
};

class HostileThroughTrel : public testing::TestWithParam<Hostile> {};

void ExpectBounded(const ChildResult& r) {
  EXPECT_FALSE(r.timed_out) << "trel hung";
  EXPECT_LT(r.status, 128) << "trel died of a signal\n" << r.err;
  EXPECT_LT(r.max_rss_kb, kMemoryBoundKb) << "memory not bounded";
}

TEST_P(HostileThroughTrel, RefusedUnreadAndNothingRuns) {
  Place p;
  const Hostile& c = GetParam();
  const std::string s1 = p.dir.file("s1.png");
  const std::string name = c.make(p, s1);

  const ChildResult alone = p.Run({"raw"}, "trelreadpic(" + Q(name) + ")\n");
  ExpectBounded(alone);
  EXPECT_EQ(alone.status, 1);
  EXPECT_EQ(alone.out, "");
  EXPECT_EQ(alone.err.rfind("trel: s.trel:1:1: Couldn't open picture!!", 0), 0u) << alone.err;

  if (c.sequence) {
    const std::string green = [] {
      std::string px;
      for (int i = 0; i < kW * kH; ++i) px += std::string("\x00\xff\x00\xff", 4);
      return px;
    }();
    const std::string black(kW * kH * 4, '\0');
    for (const char* jobs : {"1", "2"}) {
      SCOPED_TRACE(std::string("--jobs ") + jobs);
      const ChildResult seq = p.Run({"raw", "--jobs", jobs}, "trelreadseq(\"s%d.png\", 0, 1)\n");
      ExpectBounded(seq);
      EXPECT_EQ(seq.status, 0) << seq.err;
      EXPECT_TRUE(seq.out == green + black) << "frame 1 is not black";
    }
  }
  EXPECT_EQ(p.Markers(), std::vector<std::string>()) << "a program ran";
  struct stat st;
  EXPECT_EQ(stat(p.secret.c_str(), &st), 0) << "the outside picture is gone";
}

INSTANTIATE_TEST_SUITE_P(Table, HostileThroughTrel, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Hostile>& i) { return i.param.name; });

// The zTXt chunk inflates to 512 MiB; the library drops it at the memory
// request cap and the picture itself still reads.
TEST(HostileBounds, TextBombReadsInBoundedMemory) {
  Place p;
  WriteTextBombPng(p.dir.file("bomb.png"), 16, 16, 0, 0, 255, uint64_t{512} << 20);
  const ChildResult r = p.Run({"raw"}, "trelreadpic(\"bomb.png\")\n");
  ExpectBounded(r);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out == RawBytes(Solid(16, 16, 255, 0, 0))) << "not the picture's own pixels";
}

// The packed ICC bomb as frame 3 of six: black with the warning, the others
// their own pictures, with or without workers.
TEST(HostileBounds, PackedIccBombIsABlackFrameInASequence) {
  Place p;
  std::string expected;
  for (int i = 0; i < 6; ++i) {
    const std::string name = p.dir.file("f" + std::to_string(i) + ".png");
    if (i == 3) {
      WriteIccBombJpeg(name, 4200, true);
      expected += std::string(kW * kH * 4, '\0');
    } else {
      const auto v = static_cast<uint8_t>(40 * i);
      WriteSolidPng(name, kW, kH, v, 255 - v, 7);
      expected += RawBytes(Solid(kW, kH, 7, 255 - v, v));
    }
  }
  for (const char* jobs : {"1", "2"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    const ChildResult r = p.Run({"raw", "--jobs", jobs}, "trelreadseq(\"f%d.png\", 0, 5)\n");
    ExpectBounded(r);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out == expected) << "frames differ";
    EXPECT_NE(r.err.find("frame 3: \"f3.png\" could not be read (compressed files are not read"),
              std::string::npos)
        << r.err;
  }
}

// What no rule of ours can prevent: a user's policy that caps memory
// requests makes the library's profile allocation fatal, and the library
// exits. The run still names the picture and the script, and removes its
// temporary folder.
TEST(HostileBounds, FatalLibraryErrorNamesThePictureAndCleansUp) {
  Place p;
  WriteIccBombJpeg(p.dir.file("icc.jpg"), 24, false);
  TempDir config, tmp;
  WriteBytes(config.file("policy.xml"),
             "<policymap>\n"
             "  <policy domain=\"system\" name=\"max-memory-request\" value=\"1MiB\"/>\n"
             "</policymap>\n");
  const ChildResult r = p.Run({"raw"}, "a = trelreadpic(\"icc.jpg\")\n",
                              {{"MAGICK_CONFIGURE_PATH", config.path()}, {"TMPDIR", tmp.path()}});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("reading \"icc.jpg\""), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("trel: s.trel:1:5: the image library failed fatally"), std::string::npos)
      << r.err;
  EXPECT_EQ(Entries(tmp.path()), std::set<std::string>()) << "the run's folder is left";
  // The same while frames are made, in the command or in a worker.
  WriteSolidPng(p.dir.file("f0.png"), kW, kH, 1, 2, 3);
  WriteIccBombJpeg(p.dir.file("f1.png"), 24, false);
  for (const char* jobs : {"1", "2"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    const ChildResult seq =
        p.Run({"raw", "--jobs", jobs}, "trelreadseq(\"f%d.png\", 0, 1)\n",
              {{"MAGICK_CONFIGURE_PATH", config.path()}, {"TMPDIR", tmp.path()}});
    EXPECT_EQ(seq.status, 1) << seq.err;
    EXPECT_NE(seq.err.find("reading \"f1.png\""), std::string::npos) << seq.err;
    EXPECT_NE(seq.err.find("trel: s.trel:1:1: the image library failed fatally"), std::string::npos)
        << seq.err;
    for (int tries = 0; tries < 50 && !Entries(tmp.path()).empty(); ++tries)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(Entries(tmp.path()), std::set<std::string>()) << "the run's folder is left";
  }
}

// A FIFO and a picture swapped onto one name, again and again, while a long
// sequence reads that name: the name is checked and read as one open file,
// so no frame blocks; each is the picture or black, and the run ends.
TEST(HostileBounds, SwappingAFifoOntoAPictureNeverBlocks) {
  Place p;
  // Frame 0 is a picture of its own, so that the clip is made whatever the
  // swaps do; every later frame's name links to the swapped one.
  const std::string name = p.dir.file("swap.png"), other = p.dir.file("other");
  WriteSolidPng(p.dir.file("f0.png"), kW, kH, 0, 255, 0);
  WriteSolidPng(name, kW, kH, 0, 255, 0);
  for (int i = 1; i < 300; ++i)
    ASSERT_EQ(symlink("swap.png", p.dir.file("f" + std::to_string(i) + ".png").c_str()), 0);
  ASSERT_EQ(mkfifo(other.c_str(), 0600), 0);
  std::atomic<bool> stop{false};
  // A pause between swaps, as a user's loop of renames would make: a swap
  // spinning without one can fall in step with the reader's calls.
  std::thread swapper([&] {
    while (!stop) {
      renameat2(AT_FDCWD, name.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE);
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });
  const ChildResult r =
      p.Run({"raw", "--jobs", "1", "--no-warnings"}, "trelreadseq(\"f%d.png\", 0, 299)\n");
  stop = true;
  swapper.join();
  ASSERT_FALSE(r.timed_out) << "a read blocked";
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string green = RawBytes(Solid(kW, kH, 0, 255, 0));
  const std::string black(green.size(), '\0');
  ASSERT_EQ(r.out.size(), 300 * green.size());
  for (size_t at = 0; at < r.out.size(); at += green.size()) {
    const std::string frame = r.out.substr(at, green.size());
    EXPECT_TRUE(frame == green || frame == black) << "frame " << at / green.size();
  }
}

// A symbolic link reads as its target, in every source, relative or not.
TEST(HostileBounds, SymlinkedPicturesReadLikeTheirTargets) {
  Place p;
  const Picture a = Pattern(kW, kH, 1), b = Pattern(kW, kH, 2);
  WritePicture(p.dir.file("a.png"), a, false);
  WritePicture(p.dir.file("b.png"), b, false);
  WriteImages(p.dir.file("anim.gif"), {a, b}, false);
  mkdir(p.dir.file("links").c_str(), 0700);
  ASSERT_EQ(symlink("../a.png", p.dir.file("links/l0.png").c_str()), 0);
  ASSERT_EQ(symlink(p.dir.file("b.png").c_str(), p.dir.file("links/l1.png").c_str()), 0);
  ASSERT_EQ(symlink("../anim.gif", p.dir.file("links/anim.gif").c_str()), 0);
  ASSERT_EQ(symlink("anim.gif", p.dir.file("links/chain.gif").c_str()), 0);
  const std::string gif = RawBytes(ReadWithLibrary(p.dir.file("anim.gif"), 0)) +
                          RawBytes(ReadWithLibrary(p.dir.file("anim.gif"), 1));
  const struct {
    const char* script;
    std::string expected;
  } cases[] = {
      {"trelreadpic(\"links/l0.png\")", RawBytes(a)},
      {"trelreadseq(\"links/l%d.png\", 0, 1)", RawBytes(a) + RawBytes(b)},
      {"trelreadanim(\"links/anim.gif\")", gif},
      {"trelreadanim(\"links/chain.gif\", coalesce=true)", gif},
      {"trelreadanim(\"gif:links/chain.gif\")", gif},
  };
  for (const auto& c : cases) {
    const ChildResult r = p.Run({"raw"}, std::string(c.script) + "\n");
    EXPECT_EQ(r.status, 0) << c.script << "\n" << r.err;
    EXPECT_EQ(r.err, "") << c.script;
    EXPECT_TRUE(r.out == c.expected) << c.script << ": not the target's pixels";
  }
}

// 4097 pages pass the list cap of 4096: the animation is refused; its first
// page alone still reads.
TEST(HostileBounds, ListPastTheCapIsRefused) {
  Place p;
  WriteManyPageTiff(p.dir.file("pages.tif"), 4097);
  const ChildResult anim = p.Run({"raw", "--frames", "0"}, "trelreadanim(\"pages.tif\")\n");
  ExpectBounded(anim);
  EXPECT_EQ(anim.status, 1);
  EXPECT_EQ(anim.err.rfind("trel: s.trel:1:1: Couldn't open picture!!", 0), 0u) << anim.err;
  const ChildResult pic = p.Run({"raw"}, "trelreadpic(\"pages.tif\")\n");
  ExpectBounded(pic);
  EXPECT_EQ(pic.status, 0) << pic.err;
  EXPECT_TRUE(pic.out == std::string("\0\0\0\xff", 4)) << "not page 0";
}

// Width and height up to 8192 read; one pixel more is refused.
TEST(HostileBounds, SizesPastTheVideoLimitsAreRefused) {
  Place p;
  const struct {
    int w, h;
    bool reads;
  } sizes[] = {{8192, 1, true}, {1, 8192, true}, {8193, 1, false}, {1, 8193, false}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
    WriteSolidPng(p.dir.file("big.png"), s.w, s.h, 10, 20, 30);
    const ChildResult r = p.Run({"raw"}, "trelreadpic(\"big.png\")\n");
    ExpectBounded(r);
    EXPECT_EQ(r.status, s.reads ? 0 : 1) << r.err;
    if (s.reads) {
      EXPECT_TRUE(r.out == RawBytes(Solid(s.w, s.h, 30, 20, 10)));
    }
  }
}

}  // namespace
