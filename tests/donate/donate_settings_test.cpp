/*
 * Checks the settings readers over a temporary Options.ini. LoadDonateAddresses takes the built-in
 * service URL, donation URL and key for each entry the donate section lacks; section and key names
 * are matched without case. The count in [TIMES] is read, and rewritten in place, only when the
 * file exists.
 */
#include "donate/donate_settings.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"

namespace pictavo {
namespace {

void Write(const std::string& path, const std::string& text) {
  test::WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

TEST(DonateSettings, DonateSectionOverridesTheBuiltInValuesKeyByKey) {
  test::TempDir dir;
  const std::string path = dir.File("Options.ini");
  const DonateAddresses builtIn = BuiltInDonateAddresses();

  DonateAddresses missing = LoadDonateAddresses(path);
  EXPECT_EQ(missing.ServiceUrl, builtIn.ServiceUrl);
  EXPECT_EQ(missing.DonateUrl, builtIn.DonateUrl);
  EXPECT_EQ(missing.ServiceKey, builtIn.ServiceKey);

  Write(path,
        "[donate]\nserviceurl = https://a.example/tools/donatemsg.php\nServiceKey=abcdefgh\n");
  const DonateAddresses read = LoadDonateAddresses(path);
  EXPECT_EQ(read.ServiceUrl, "https://a.example/tools/donatemsg.php");
  EXPECT_EQ(read.DonateUrl, builtIn.DonateUrl);
  EXPECT_EQ(read.ServiceKey, "abcdefgh");
}

// A missing file gives no count, and a write fails without creating it; a file without [TIMES]
// reads as 0, and a rewrite keeps every other line unchanged.
TEST(DonateSettings, CountIsReadAndWrittenOnlyInAnExistingFile) {
  test::TempDir dir;
  const std::string path = dir.File("Options.ini");
  EXPECT_EQ(ReadDonateCount(path), std::nullopt);
  EXPECT_FALSE(WriteDonateCount(path, 3));
  EXPECT_FALSE(std::filesystem::exists(path));

  Write(path, "[OPTION]\nSize=4\n[TIMES]\nCount=12\n[EXTRA]\nx=y\n");
  EXPECT_EQ(ReadDonateCount(path), 12);
  EXPECT_TRUE(WriteDonateCount(path, 13));
  EXPECT_EQ(test::ReadFileText(path), "[OPTION]\nSize=4\n[TIMES]\nCount=13\n[EXTRA]\nx=y\n");

  Write(path, "[OPTION]\nSize=4\n");
  EXPECT_EQ(ReadDonateCount(path), 0);
}

}  // namespace
}  // namespace pictavo
