/*
 * Runs argument lists through ParseCommandLine and checks the settings, inputs, output, order and
 * rotation it yields. With no options, the values must equal the settings defaults. Each option
 * must set its own field, paper names must give their point sizes, and compression names must give
 * their list codes. Missing, unknown, out-of-range or conflicting values must throw UsageError
 * instead of being clamped. Help and version stand alone.
 */
#include "convert/command_line.h"

#include <gtest/gtest.h>

#include "convert/page_setup.h"

namespace pictavo {
namespace {

CommandLine Parse(std::vector<std::string> arguments) { return ParseCommandLine(arguments); }

TEST(CommandLine, DefaultsAreTheSettingsFileDefaults) {
  const CommandLine line = Parse({"a.jpg", "-o", "out.pdf"});
  const ConversionSettings& s = line.Settings;
  // Size entry 4 is A4, 595 x 842 points, portrait.
  EXPECT_EQ(s.Size, 4);
  EXPECT_FALSE(s.Hor);
  EXPECT_EQ(s.PageWidth, 595);
  EXPECT_EQ(s.PageHeight, 842);
  EXPECT_DOUBLE_EQ(s.Margin, 1.0);
  EXPECT_EQ(s.Cop, 4);
  // Quality 20 is the default; the reading tests set 100 to keep every pixel.
  EXPECT_EQ(s.JPEGQuality, 20);
  EXPECT_EQ(s.Pos, 4);
  EXPECT_EQ(s.Merge, 0);
  EXPECT_FALSE(s.PageNumber);
  EXPECT_FALSE(s.AutoOrient);
  // The JPEG decode budget is in MiB.
  EXPECT_EQ(s.JpegMemoryBudgetMiB, 256);
  EXPECT_EQ(line.Inputs, std::vector<std::string>{"a.jpg"});
  EXPECT_EQ(line.Output, "out.pdf");
  EXPECT_EQ(line.Order, InputOrder::AsGiven);
  EXPECT_EQ(line.Rotate, 0);
}

TEST(CommandLine, OptionsSetTheirFields) {
  // One call sets every option at once, mixing "--name=value", "--name value" and short forms,
  // with inputs placed before -o.
  const CommandLine line = Parse({"--paper=letter",
                                  "-l",
                                  "-m",
                                  "2.5",
                                  "-g",
                                  "2x3",
                                  "--position",
                                  "bottom-right",
                                  "-n",
                                  "-c",
                                  "g4",
                                  "--keep=100",
                                  "-r",
                                  "270",
                                  "--sort",
                                  "desc",
                                  "--title",
                                  "T",
                                  "--author=A",
                                  "--subject",
                                  "S",
                                  "--keywords",
                                  "K",
                                  "-q",
                                  "--auto-orient",
                                  "--memory-budget=64",
                                  "x.tif",
                                  "dir",
                                  "y.gif::2",
                                  "-o",
                                  "o.pdf"});
  const ConversionSettings& s = line.Settings;
  // Letter is entry 8. With -l the page is landscape, so width and height come out swapped to 792
  // x 612.
  EXPECT_EQ(s.Size, 8);
  EXPECT_TRUE(s.Hor);
  EXPECT_EQ(s.PageWidth, 792);
  EXPECT_EQ(s.PageHeight, 612);
  EXPECT_DOUBLE_EQ(s.Margin, 2.5);
  // -g 2x3 is stored in Merge and read back as rows and columns through MergeGridOf.
  const GridShape grid = MergeGridOf(s);
  EXPECT_EQ(grid.Rows, 2);
  EXPECT_EQ(grid.Columns, 3);
  // bottom-right sets Pos to 8; the default, 4, is the value when no position is given.
  EXPECT_EQ(s.Pos, 8);
  EXPECT_TRUE(s.PageNumber);
  EXPECT_EQ(s.Cop, 2);
  EXPECT_EQ(s.JPEGQuality, 100);
  EXPECT_EQ(line.Rotate, 270);
  EXPECT_EQ(line.Order, InputOrder::Descending);
  EXPECT_EQ(s.Title, "T");
  EXPECT_EQ(s.Author, "A");
  EXPECT_EQ(s.Subject, "S");
  EXPECT_EQ(s.Keywords, "K");
  EXPECT_TRUE(line.Quiet);
  EXPECT_TRUE(s.AutoOrient);
  EXPECT_EQ(s.JpegMemoryBudgetMiB, 64);
  // Inputs keep their order and text; a folder name and the "::2" suffix are passed on unparsed.
  EXPECT_EQ(line.Inputs, (std::vector<std::string>{"x.tif", "dir", "y.gif::2"}));
}

TEST(CommandLine, PaperSizes) {
  struct Case {
    std::string paper;
    int w, h;
  };
  // Names match regardless of case. "WxH" gives a custom size, and each side may run from 1 to
  // 10000.
  const Case cases[] = {{"A0", 2380, 3368},    {"a6", 297, 421},      {"B5", 501, 709},
                        {"legal", 612, 1008},  {"ledger", 1224, 792}, {"tabloid", 792, 1224},
                        {"400x300", 400, 300}, {"1x10000", 1, 10000}};
  for (const auto& c : cases) {
    const CommandLine line = Parse({"-p", c.paper, "a", "-o", "b"});
    EXPECT_EQ(line.Settings.PageWidth, c.w) << c.paper;
    EXPECT_EQ(line.Settings.PageHeight, c.h) << c.paper;
  }
  // "own" and "WxH" select special size entries rather than a named paper.
  EXPECT_TRUE(IsOwnSizeEntry(Parse({"-p", "own", "a", "-o", "b"}).Settings.Size));
  EXPECT_TRUE(IsCustomEntry(Parse({"-p", "10x20", "a", "-o", "b"}).Settings.Size));
}

TEST(CommandLine, DoubleDashEndsOptions) {
  // After "--", even "-odd.jpg" and "-" are inputs.
  const CommandLine line = Parse({"-o", "x.pdf", "--", "-odd.jpg", "-"});
  EXPECT_EQ(line.Inputs, (std::vector<std::string>{"-odd.jpg", "-"}));
}

TEST(CommandLine, UsageErrors) {
  // Landscape is refused with own or custom sizes, and a grid is refused on own-size pages.
  // Decimal commas, units and suffixes are refused, as are angles other than quarter turns.
  const std::vector<std::vector<std::string>> cases = {
      {"a"},                           // no output
      {"-o", "x.pdf"},                 // no input
      {"a", "-o"},                     // missing value
      {"a", "-o", "x", "--bogus"},     // unknown option
      {"a", "-o", "x", "-m", "10.5"},  // out of range, never clamped
      {"a", "-o", "x", "-m", "-1"},
      {"a", "-o", "x", "-m", "1,5"},
      {"a", "-o", "x", "-k", "101"},
      {"a", "-o", "x", "-k", "-1"},
      {"a", "-o", "x", "-k", "20%"},
      {"a", "-o", "x", "--memory-budget", "-1"},
      {"a", "-o", "x", "--memory-budget", "2000000"},
      {"a", "-o", "x", "--memory-budget", "1G"},
      {"a", "-o", "x", "-g", "5x1"},
      {"a", "-o", "x", "-g", "0x2"},
      {"a", "-o", "x", "-g", "22"},
      {"a", "-o", "x", "-r", "45"},
      {"a", "-o", "x", "-r", "360"},
      {"a", "-o", "x", "-p", "A7"},
      {"a", "-o", "x", "-p", "0x100"},
      {"a", "-o", "x", "-p", "100x10001"},
      {"a", "-o", "x", "-p", "own", "-l"},  // landscape needs a paper size
      {"a", "-o", "x", "-p", "300x200", "-l"},
      {"a", "-o", "x", "-p", "own", "-g", "2x2"},
      {"a", "-o", "x", "-c", "jbig2"},
      {"a", "-o", "x", "--position", "middle"},
      {"a", "-o", "x", "--sort", "up"},
      {"a", "-o", "x", "--quiet=yes"},
  };
  for (const auto& arguments : cases) {
    std::string joined;
    for (const auto& a : arguments) joined += a + " ";
    // The joined arguments name the case whose parse did not throw.
    EXPECT_THROW(Parse(arguments), UsageError) << joined;
  }
}

TEST(CommandLine, CompressionNamesAreTheListCodes) {
  // Codes 0 to 7 follow the compression list order; names match regardless of case.
  const std::pair<const char*, int> cases[] = {{"none", 0}, {"rle", 1},     {"g4", 2},
                                               {"g3", 3},   {"JPEG", 4},    {"lzw", 5},
                                               {"zip", 6},  {"Original", 7}};
  for (const auto& [name, code] : cases)
    EXPECT_EQ(Parse({"a", "-o", "x", "-c", name}).Settings.Cop, code) << name;
}

TEST(CommandLine, HelpAndVersionNeedNothingElse) {
  // --help and --version parse without an input or output, which other lists need.
  EXPECT_TRUE(Parse({"--help"}).Help);
  EXPECT_TRUE(Parse({"--version"}).Version);
}

}  // namespace
}  // namespace pictavo
