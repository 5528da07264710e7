/*
 * Runs the pictavo command-line tool under controlled environment variables and compares the PDFs
 * it writes. With SOURCE_DATE_EPOCH set, two runs under different locales and time zones must give
 * byte-identical files with a fixed creation date. The same runs must also give a 32-hex-digit /ID
 * that changes when only the title changes. With the variable removed, the /ID differs between
 * runs and the date has no Z suffix. Convert runs the tool and returns the output file's text, and
 * Between pulls single fields out of that text.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/convert_fixtures.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

using test::ShellQuote;
using test::TempDir;

std::string Convert(const std::string& environment, const std::string& arguments,
                    const std::string& output) {
  // env applies the given assignments, or "-u NAME" to remove a variable, before starting the
  // tool. -q and the output path are always added.
  const test::CommandResult result =
      test::RunCommand("env " + environment + " " + ShellQuote(PICTAVO_CLI_PATH) + " -q " +
                       arguments + " -o " + ShellQuote(output));
  // EXPECT rather than ASSERT, so a failed run still reads whatever file exists and the
  // comparisons report too.
  EXPECT_EQ(result.exitCode, 0) << result.output;
  return test::ReadFileText(output);
}

// Returns the text after the first start up to the next end character. For "/ID [<ab12>", start
// "/ID [<" and end '>', it returns "ab12". A missing start gives an empty string. A missing end
// makes the length huge, and substr then takes everything to the end of the text.
std::string Between(const std::string& text, const std::string& start, char end) {
  const size_t at = text.find(start);
  if (at == std::string::npos) return {};
  const size_t from = at + start.size();
  return text.substr(from, text.find(end, from) - from);
}

TEST(ReproducibleOutput, SourceDateEpochMakesRunsIdentical) {
  TempDir dir;
  test::WriteJpeg(dir.File("photo.jpg"), 160, 120);
  test::WritePng(dir.File("line.png"), 90, 60, test::PngKind::Rgb, 0x204080);
  const std::string inputs =
      ShellQuote(dir.File("photo.jpg")) + " " + ShellQuote(dir.File("line.png"));
  const std::string epoch = "SOURCE_DATE_EPOCH=1700000000 ";
  const std::string first =
      Convert(epoch + "LC_ALL=C TZ=UTC", inputs + " --title Album", dir.File("a.pdf"));
  const std::string second = Convert(epoch + "LC_ALL=C.UTF-8 LANG=C.UTF-8 TZ=Asia/Tokyo",
                                     inputs + " --title Album", dir.File("b.pdf"));
  // EXPECT_TRUE on the comparison keeps the failure message to one line instead of printing both
  // whole files.
  EXPECT_TRUE(first == second) << "two runs differ";
  // The expected string is the same under UTC and Asia/Tokyo, so the date comes from the epoch in
  // UTC and not from the local time zone.
  EXPECT_EQ(Between(first, "/CreationDate (", ')'), "D:20231114221320Z");

  // The identifier follows the content: another title, another /ID.
  const std::string retitled = Convert(epoch, inputs + " --title Other", dir.File("c.pdf"));
  const std::string id = Between(first, "/ID [<", '>');
  // 32 hex digits, that is 16 bytes.
  EXPECT_EQ(id.size(), 32u);
  EXPECT_NE(Between(retitled, "/ID [<", '>'), id);

  // Without the variable the date is the clock's and the identifier random.
  const std::string unset = Convert("-u SOURCE_DATE_EPOCH", inputs, dir.File("d.pdf"));
  const std::string unsetAgain = Convert("-u SOURCE_DATE_EPOCH", inputs, dir.File("e.pdf"));
  EXPECT_NE(Between(unset, "/ID [<", '>'), Between(unsetAgain, "/ID [<", '>'));
  // Only the absence of a Z suffix is checked, since the clock's value cannot be predicted.
  EXPECT_EQ(Between(unset, "/CreationDate (", ')').find('Z'), std::string::npos);
}

}  // namespace
}  // namespace pictavo
