// Which words are options of the library linked here: its own option table
// decides, as its reader matches names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/MagickApi.h"
#include "filters/OptionWords.h"

namespace {

TEST(OptionWords, EveryNameInTheLibrarysTableIsAnOption) {
  char** table = GetCommandOptions(MagickCommandOptions);
  ASSERT_NE(table, nullptr);
  std::vector<std::string> names;
  for (char** name = table; *name; ++name) names.push_back(*name);
  DestroyStringList(table);
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) EXPECT_TRUE(OptionWords::Known(name.c_str())) << name;
}

TEST(OptionWords, NamesOutsideTheTableAreNot) {
  const char* const refused[] = {"-blurr",   "+negate-x", "-Blur", "-NEGATE", "+rotational-blur",
                                 "-negate=", "-blur ",    "-bl",   "-x",      "+gaussian-blurr"};
  for (const char* word : refused) EXPECT_FALSE(OptionWords::Known(word)) << word;
  // The reader applies these though the table leaves them out.
  const char* const unlisted[] = {"-function", "-perceptible", "-precision", "-wavelet-denoise"};
  for (const char* word : unlisted) EXPECT_TRUE(OptionWords::Known(word)) << word;
  // The reader takes the first letter as written and the rest in any case.
  const char* const mixed[] = {"-bLuR", "+rEpage", "-gaussian-BLUR", "-fUNCTION"};
  for (const char* word : mixed) EXPECT_TRUE(OptionWords::Known(word)) << word;
}

TEST(OptionWords, FirstUnknownWalksTheWordsAsTheReaderDoes) {
  const struct {
    std::vector<const char*> words;
    int unknown;
  } cases[] = {
      {{"-blurr", "", "", ""}, 0},
      {{"-blur", "0x2", "+negate-x", ""}, 2},
      {{"-negate", "-blurr", "", ""}, 1},
      // A value is the option's, whatever it holds.
      {{"-fill", "-blurr", "-colorize", "30"}, -1},
      {{"-annotate", "+0+0", "-blurr", ""}, -1},
      // Words that are not read as options are passed over.
      {{"blurr", "--blur", "-", "-0x2"}, -1},
      {{"", "", "", ""}, -1},
      {{"-function", "sin", "1", "-blurr"}, 3},
  };
  for (const auto& c : cases)
    EXPECT_EQ(OptionWords::FirstUnknown(c.words.data(), 4), c.unknown)
        << c.words[0] << " " << c.words[1] << " " << c.words[2] << " " << c.words[3];
}

}  // namespace
