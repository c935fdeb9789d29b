/*
 * Checks how a file name pattern with at most one integer conversion is read, expanded and
 * matched. Tables feed the parameterized tests: one lists patterns with the names they must give,
 * the other lists patterns that must be refused with the reason. A pattern is parsed once on
 * construction, and ok() and error() tell the outcome; Expand then makes a name within a length
 * limit, and NumberOf goes back from a name to a number. The accepted table serves both
 * directions, so a row added there is also tested for matching back.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "common/NamePattern.h"

namespace {

struct Accepted {
  const char* pattern;
  // Wider than int on purpose. A negative number is shown by %u, %x and the like as 32 bits, so -1
  // gives 4294967295, while 4294967296 keeps its full value and does not wrap to 0.
  int64_t number;
  const char* expected;
};

// Expected names written out by hand, as C's printf gives them for an int.
const Accepted kAccepted[] = {
    {"img%04d.png", 7, "img0007.png"},
    {"c:\\seq\\img%04d.png", 5, "c:\\seq\\img0005.png"},
    {"f%d.bmp", -3, "f-3.bmp"},
    {"f%i.bmp", 42, "f42.bmp"},
    {"f%u.bmp", 42, "f42.bmp"},
    {"f%u.bmp", -1, "f4294967295.bmp"},
    {"f%x.bmp", 255, "fff.bmp"},
    {"f%X.bmp", 255, "fFF.bmp"},
    {"f%x.bmp", -1, "fffffffff.bmp"},
    {"f%o.bmp", 8, "f10.bmp"},
    {"f%#x.bmp", 255, "f0xff.bmp"},
    {"f%#X.bmp", 255, "f0XFF.bmp"},
    {"f%#o.bmp", 8, "f010.bmp"},
    {"f%#x.bmp", 0, "f0.bmp"},
    {"f%-5d.bmp", 42, "f42   .bmp"},
    {"f%5d.bmp", 42, "f   42.bmp"},
    {"f%05d.bmp", -42, "f-0042.bmp"},
    {"f%+d.bmp", 42, "f+42.bmp"},
    {"f%+d.bmp", -42, "f-42.bmp"},
    {"f% d.bmp", 42, "f 42.bmp"},
    {"f%-05d.bmp", 42, "f42   .bmp"},  // "-" overrides "0"
    {"f%+ d.bmp", 42, "f+42.bmp"},     // "+" overrides " "
    {"f%#08x.bmp", 255, "f0x0000ff.bmp"},
    {"100%%_%03d%%.png", 9, "100%_009%.png"},
    {"plain.png", 12, "plain.png"},
    {"%%d.png", 12, "%d.png"},
    {"%d", 0, "0"},
    {"", 3, ""},
    // Past the int range: the whole 64-bit number, never wrapped.
    {"f%d.bmp", 4294967296LL, "f4294967296.bmp"},
    {"f%x.bmp", 4294967296LL, "f100000000.bmp"},
};

void PrintTo(const Accepted& c, std::ostream* os) {
  *os << "\"" << c.pattern << "\" with " << c.number;
}

class AcceptedPattern : public testing::TestWithParam<Accepted> {};

TEST_P(AcceptedPattern, ExpandsLikePrintfOfOneInt) {
  const Accepted& c = GetParam();
  const NamePattern pattern(c.pattern);
  // An ASSERT, because the steps after it need an accepted pattern; the parser's reason is printed
  // if it refuses one.
  ASSERT_TRUE(pattern.ok()) << pattern.error();
  const auto name = pattern.Expand(c.number, 4095);
  ASSERT_TRUE(name.has_value());
  EXPECT_EQ(*name, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, AcceptedPattern, testing::ValuesIn(kAccepted));

struct Refused {
  const char* pattern;
  // Worded as the rest of a sentence, so that a caller can put its own subject before it.
  const char* error;
};

// Whatever would need a second argument, another argument type, a precision or a length prefix is
// refused. Two conversions are refused even where each alone is fine, as in "%d_%05x". In
// "img%%%s.png" the first two signs are a literal percent sign, so the error quotes "%s". "img%"
// and "img%05" both end too early but get different texts.
const Refused kRefused[] = {
    {"img%s.png", "has an unsupported conversion \"%s\""},
    {"img%n.png", "has an unsupported conversion \"%n\""},
    {"img%d%d.png", "may hold only one integer conversion"},
    {"%d_%05x.png", "may hold only one integer conversion"},
    {"img%*d.png", "has an unsupported conversion \"%*d\""},
    {"img%.3d.png", "has an unsupported conversion \"%.3d\""},
    {"img%ld.png", "has an unsupported conversion \"%ld\""},
    {"img%lld.png", "has an unsupported conversion \"%lld\""},
    {"img%hhd.png", "has an unsupported conversion \"%hhd\""},
    {"img%1$d.png", "has an unsupported conversion \"%1$d\""},
    {"img%", "ends in a lone \"%\""},
    {"img%05", "has an unsupported conversion \"%05\""},
    {"img%q.png", "has an unsupported conversion \"%q\""},
    {"img%!.png", "has an unsupported conversion \"%!\""},
    {"img%c.png", "has an unsupported conversion \"%c\""},
    {"img%p.png", "has an unsupported conversion \"%p\""},
    {"img%f.png", "has an unsupported conversion \"%f\""},
    {"img%%%s.png", "has an unsupported conversion \"%s\""},
};

void PrintTo(const Refused& c, std::ostream* os) { *os << "\"" << c.pattern << "\""; }

class RefusedPattern : public testing::TestWithParam<Refused> {};

TEST_P(RefusedPattern, SaysWhy) {
  const Refused& c = GetParam();
  const NamePattern pattern(c.pattern);
  EXPECT_FALSE(pattern.ok());
  EXPECT_EQ(pattern.error(), c.error);
  // A refused pattern gives no name at all, even to a caller that did not ask ok() first.
  EXPECT_FALSE(pattern.Expand(1, 4095).has_value());
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedPattern, testing::ValuesIn(kRefused));

TEST(NamePatternConversion, TellsWhetherTheNumberShows) {
  EXPECT_TRUE(NamePattern("f%03d.bmp").has_conversion());
  EXPECT_FALSE(NamePattern("f.bmp").has_conversion());
  // "%%" is used up as a literal percent sign, so the "d" after it is plain text and the name is
  // "f%d.bmp" for any number.
  EXPECT_FALSE(NamePattern("f%%d.bmp").has_conversion());
}

TEST(NamePatternLength, NameLongerThanTheLimitIsRefused) {
  // The limit itself is still allowed: "ab005cd" has 7 characters, so 7 passes and 6 fails. The
  // number 12345 outgrows its width of 3 and makes 9 characters. A name that is too long gives no
  // value and is not cut short.
  const NamePattern pattern("ab%03dcd");
  EXPECT_EQ(pattern.Expand(5, 7), "ab005cd");
  EXPECT_FALSE(pattern.Expand(5, 6).has_value());
  EXPECT_FALSE(pattern.Expand(12345, 7).has_value());  // the number widens the name
  EXPECT_EQ(NamePattern("abc").Expand(0, 3), "abc");
  EXPECT_FALSE(NamePattern("abcd").Expand(0, 3).has_value());
}

TEST(NamePatternLength, HugeWidthAllocatesNothingAndIsRefused) {
  // The widths are valid syntax, so the patterns are accepted and the refusal comes from Expand.
  // The first width does not fit in 64 bits, so parsing must not let it wrap to a small number.
  // The last gives 4097 characters with its "x".
  for (const char* p : {"%999999999999999999999d", "%2000000000d", "x%4096d"}) {
    const NamePattern pattern(p);
    ASSERT_TRUE(pattern.ok()) << p;
    EXPECT_FALSE(pattern.Expand(1, 4095).has_value()) << p;
  }
  // Exactly at the limit: 4094 spaces and then the digit.
  const auto name = NamePattern("%4095d").Expand(1, 4095);
  ASSERT_TRUE(name.has_value());
  EXPECT_EQ(name->size(), 4095u);
  EXPECT_EQ(name->back(), '1');
}

// A name the expansion gives is matched back to a number that gives it.
TEST_P(AcceptedPattern, MatchesItsOwnNamesBack) {
  const Accepted& c = GetParam();
  const NamePattern pattern(c.pattern);
  // Without a conversion the name tells nothing about the number, so there is nothing to match
  // back.
  if (!pattern.has_conversion()) return;
  const std::optional<int64_t> number = pattern.NumberOf(c.expected);
  ASSERT_TRUE(number.has_value()) << c.expected;
  // Compared by name, because two numbers can share one: with %u both -1 and 4294967295 give
  // "f4294967295.bmp". For numbers from 0 up, the original number itself must come back.
  EXPECT_EQ(pattern.Expand(*number, 4095), c.expected);
  if (c.number >= 0) {
    EXPECT_EQ(*number, c.number);
  }
}

// A name matches when expanding the number found in it gives the same name again. "IMG_00007.JPG"
// holds a 7, but 7 expands to "IMG_0007.JPG", so it is no match; 12345 expands to itself and is
// one. Letter case, padding, sign and prefix are decided by the same rule.
TEST(NamePatternMatch, OnlyTheExactExpansion) {
  const struct {
    const char* pattern;
    const char* name;
    int64_t number;  // -1000 when there must be no match
  } cases[] = {
      {"IMG_%04d.JPG", "IMG_0007.JPG", 7},
      {"IMG_%04d.JPG", "IMG_12345.JPG", 12345},  // a width is a minimum
      {"IMG_%04d.JPG", "IMG_-001.JPG", -1},
      {"IMG_%04d.JPG", "IMG_007.JPG", -1000},    // too narrow
      {"IMG_%04d.JPG", "IMG_00007.JPG", -1000},  // padded past the width
      {"IMG_%04d.JPG", "img_0007.jpg", -1000},   // case
      {"IMG_%04d.JPG", "IMG_0007.JPG~", -1000},
      {"IMG_%04d.JPG", "IMG_.JPG", -1000},
      {"IMG_%04d.JPG", "IMG_00a7.JPG", -1000},
      {"IMG_%04d.JPG", "IMG_+007.JPG", -1000},
      {"IMG_%04d.JPG", "IMG_2147483648.JPG", 2147483648},
      {"f%d.png", "f07.png", -1000},
      {"f%d.png", "f2147483647.png", 2147483647},
      {"f%x.png", "fff.png", 255},
      {"f%x.png", "fFF.png", -1000},
      {"f%X.png", "fFF.png", 255},
      {"f%x.png", "fffffffff.png", 4294967295},
      {"f%#x.png", "fff.png", -1000},
      {"f%o.png", "f8.png", -1000},
      {"f%5d.png", "f   42.png", 42},
      {"f%5d.png", "f42.png", -1000},
      {"f%-5d.png", "f42   .png", 42},
      {"%%%d%%", "%3%", 3},
      {"plain.png", "plain.png", -1000},
  };
  for (const auto& c : cases) {
    const std::optional<int64_t> got = NamePattern(c.pattern).NumberOf(c.name);
    // -1000 marks a row without a match, so it cannot be used as a real expected number in this
    // table.
    if (c.number == -1000)
      EXPECT_FALSE(got.has_value()) << c.pattern << " " << c.name;
    else
      EXPECT_EQ(got, c.number) << c.pattern << " " << c.name;
  }
}

}  // namespace
