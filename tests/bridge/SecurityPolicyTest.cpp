// The built-in security policy, as the library sees it after each of our
// set-ups: refused readers, the bounds stated in the README, pictures still
// read, and a user's MAGICK_CONFIGURE_PATH file widening it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/MagickScope.h"
#include "tests/support/Picture.h"
#include "tests/support/TempDir.h"

namespace {

// A red 4 x 3 square drawn by the SVG reader, saved under a picture's name.
void WriteSvg(const std::string& path) {
  std::ofstream(path) << "<?xml version=\"1.0\"?>\n"
                         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"3\">"
                         "<rect width=\"4\" height=\"3\" fill=\"#ff0000\"/></svg>\n";
}

std::string PolicyValue(const char* name) {
  char* value = GetPolicyValue(name);
  const std::string s = value ? value : "";
  RelinquishMagickMemory(value);
  return s;
}

struct Fixture {
  TempDir dir;
  std::string svg = dir.file("drawn.png");
  std::string png = dir.file("plain.png");
  Fixture() {
    WriteSvg(svg);
    WritePicture(png, Pattern(5, 4, 3));
  }
};

// What one scope must see; called while it is open.
void ExpectPolicy(MagickScope& scope, const Fixture& f) {
  EXPECT_FALSE(scope.Read(f.svg.c_str())) << "the SVG reader ran";
  EXPECT_TRUE(scope.Read(f.png.c_str())) << "a PNG no longer reads";
}

TEST(SecurityPolicy, HoldsAfterEverySetUpAndTeardown) {
  Fixture f;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    MagickScope scope;
    ExpectPolicy(scope, f);
    for (const char* coder : {"SVG", "MSVG", "SVGZ", "MVG", "MSL", "TEXT", "EPHEMERAL", "HTTP",
                              "HTTPS", "FTP", "URL", "X"})
      EXPECT_FALSE(IsRightsAuthorized(CoderPolicyDomain, ReadPolicyRights, coder)) << coder;
    for (const char* delegate : {"svg:decode", "dot", "ilbm", "hpgl", "pcl:color", "cgm", "fig"})
      EXPECT_FALSE(IsRightsAuthorized(DelegatePolicyDomain, ExecutePolicyRights, delegate))
          << delegate;
    EXPECT_TRUE(IsRightsAuthorized(CoderPolicyDomain, ReadPolicyRights, "PNG"));
    EXPECT_EQ(GetMagickResourceLimit(WidthResource), 8192u);
    EXPECT_EQ(GetMagickResourceLimit(HeightResource), 8192u);
    EXPECT_EQ(GetMagickResourceLimit(AreaResource), 8192u * 4320u);
    EXPECT_EQ(GetMagickResourceLimit(ListLengthResource), 4096u);
    // No cap on one memory request (a failed request ends the process),
    // and links are followed.
    EXPECT_EQ(PolicyValue("system:max-memory-request"), "");
    EXPECT_TRUE(IsRightsAuthorized(SystemPolicyDomain, ReadPolicyRights, "follow"));
    EXPECT_FALSE(IsRightsAuthorized(PathPolicyDomain, ReadPolicyRights, "@names.txt"));
  }
}

TEST(SecurityPolicy, DebiansRulesStillHold) {
  if (!std::ifstream("/etc/ImageMagick-6/policy.xml")) GTEST_SKIP() << "no system policy";
  MagickScope scope;
  for (const char* coder : {"PS", "EPS", "PDF", "XPS"})
    EXPECT_FALSE(IsRightsAuthorized(CoderPolicyDomain, ReadPolicyRights, coder)) << coder;
  EXPECT_FALSE(IsRightsAuthorized(PathPolicyDomain, ReadPolicyRights, "@names.txt"));
}

// Scopes on several threads overlap; whichever set-up comes first, and
// however often the count falls to zero and the library is set up again,
// every read sees the policy.
TEST(SecurityPolicy, HoldsUnderOverlappingScopesOnThreads) {
  Fixture f;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&f] {
      for (int i = 0; i < 25; ++i) {
        MagickScope scope;
        ExpectPolicy(scope, f);
      }
    });
  for (std::thread& t : threads) t.join();
}

TEST(SecurityPolicy, WidenedByAPolicyFileOnMagickConfigurePath) {
  Fixture f;
  TempDir config;
  std::ofstream(config.file("policy.xml"))
      << "<policymap>\n"
         "  <policy domain=\"coder\" rights=\"read\" pattern=\"{MSVG,MVG,PS}\"/>\n"
         "  <policy domain=\"resource\" name=\"width\" value=\"12000\"/>\n"
         "  <policy domain=\"system\" name=\"precision\" value=\"6\"/>\n"
         "</policymap>\n";
  ASSERT_EQ(symlink(f.png.c_str(), f.dir.file("link.png").c_str()), 0);
  ASSERT_EQ(setenv("MAGICK_CONFIGURE_PATH", config.path().c_str(), 1), 0);
  {
    MagickScope scope;
    const ImageList drawn = scope.Read(("msvg:" + f.svg).c_str());
    // The library's own renderer: the SVG reader proper would hand the file
    // to inkscape, and delegates stay refused.
    ASSERT_TRUE(drawn) << "the user's grant did not hold";
    EXPECT_EQ(drawn.get()->columns, 4u);
    const PixelPacket* p = GetVirtualPixels(drawn.get(), 1, 1, 1, 1, scope.exception());
    ASSERT_NE(p, nullptr);
    // Red, give or take the renderer's smoothing.
    EXPECT_GT(p->red, QuantumRange * 0.9);
    EXPECT_LT(p->green, QuantumRange * 0.1);
    EXPECT_EQ(GetMagickResourceLimit(WidthResource), 12000u);
    // What the user's file does not mention stays refused.
    EXPECT_FALSE(IsRightsAuthorized(DelegatePolicyDomain, ExecutePolicyRights, "svg:decode"));
    EXPECT_FALSE(IsRightsAuthorized(CoderPolicyDomain, ReadPolicyRights, "MSL"));
    EXPECT_FALSE(IsRightsAuthorized(CoderPolicyDomain, ReadPolicyRights, "X"));
    EXPECT_EQ(GetMagickResourceLimit(ListLengthResource), 4096u);
    // A "system" rule of the user's does not stop links being followed.
    EXPECT_TRUE(scope.Read(f.dir.file("link.png").c_str())) << scope.failure().Line();
    // Debian's refusals still hold over the user's grants.
    if (std::ifstream("/etc/ImageMagick-6/policy.xml")) {
      EXPECT_FALSE(IsRightsAuthorized(CoderPolicyDomain, ReadPolicyRights, "PS"));
    }
  }
  ASSERT_EQ(unsetenv("MAGICK_CONFIGURE_PATH"), 0);
  MagickScope scope;
  EXPECT_FALSE(scope.Read(("msvg:" + f.svg).c_str())) << "the grant outlived its folder";
}

}  // namespace
