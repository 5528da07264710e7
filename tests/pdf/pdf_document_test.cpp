/*
 * Tests PdfBuilder's output byte for byte and its error handling, plus the TempFile scratch file
 * that holds image data. AssembleFile rebuilds a whole expected file from numbered object bodies,
 * so the exact tests compare against the objects themselves; the other tests search the saved text
 * with regular expressions. The builder is used in the order AddPage, then AddImage or AddText,
 * then one SaveToStream or SaveToFile; a second save or a later AddPage throws. OffsetOutput feeds
 * the builder positions beyond 32-bit range, and /proc/self/fd is read to count open scratch
 * files.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <regex>
#include <set>

#include "base/error.h"
#include "pdf/pdf_builder.h"
#include "pdf/pdf_output.h"
#include "pdf/temp_file.h"
#include "pdf_test_helpers.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

using test::SaveToText;
using namespace std::string_literals;

// Left-pads to the ten digits of an xref offset: 15 becomes 0000000015.
std::string Pad10(size_t n) {
  std::string s = std::to_string(n);
  return std::string(10 - s.size(), '0') + s;
}

// Joins numbered object bodies into a whole file the way the format lays it
// out, so expectations read as the objects themselves.
std::string AssembleFile(const std::vector<std::string>& bodies) {
  // The header line and the binary comment line, copied as the builder writes them.
  std::string file = "%PDF-1.4\n%\xC8\xD2\xF0\xFE\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < bodies.size(); ++i) {
    // Each offset is taken before its object is written, so it points at the "N 0 obj" line that
    // the xref entry must name.
    offsets.push_back(file.size());
    file += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
  }
  const size_t xref = file.size();
  // Entry 0 is the free entry with generation 65535, so the count is one more than the bodies:
  // four objects give "0 5".
  file += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
  // Every entry is exactly 20 bytes: ten digits, a space, five digits, a space, n, a space and a
  // newline.
  for (size_t offset : offsets) file += Pad10(offset) + " 00000 n \n";
  // The trailer names object 1 as Root and object 3 as Info, so expected bodies must keep the
  // catalog first and the info third.
  file += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) +
          "\n/Root 1 0 R\n/Info 3 0 R\n/ID [<" + std::string(test::kTestId) + "> <" +
          test::kTestId + ">]>>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return file;
}

const char kEmptyResources[] =
    "<< /ProcSet [/PDF /ImageB ]\n/XObject << >>\n/Font << >>\n/ExtGState << >>\n>>";

TEST(PdfDocument, NoPageDocumentHasFourObjects) {
  PdfBuilder builder;
  EXPECT_EQ(builder.PageCount(), 0);
  // Catalog, resources, info, then the empty page tree last, which the catalog points at as object
  // 4.
  const std::string expected = AssembleFile({
      "<< /Type /Catalog\n/Pages 4 0 R\n>>",
      kEmptyResources,
      "<< /CreationDate (D:20240131235959)\n>>",
      "<< /Type /Pages\n/Kids []\n/Count 0\n>>",
  });
  EXPECT_EQ(SaveToText(builder), expected);
}

TEST(PdfDocument, OnePageWithImageAndPageNumberIsByteExact) {
  PdfBuilder builder;
  builder.AddPage(595, 842);
  Bitmap bitmap;
  ASSERT_TRUE(bitmap.Allocate(2, 1, PixelFormat::pf24RGB));
  // The bitmap holds BGR, so the image stream below carries each pixel reversed: 1 2 3 becomes 3 2
  // 1.
  const uint8_t bgr[] = {1, 2, 3, 4, 5, 6};
  std::copy(bgr, bgr + 6, bitmap.Row(0));
  builder.AddImage(200, 100, 50, 60, bitmap, 0, 1, 0);
  builder.AddText("1", "Times-Roman", 297, 814, 18, 0, 0, 1, 0, 1, 0, 1);
  builder.SetDeterministicForTests(test::kTestId, test::kTestDate);
  PdfMemoryOutput out;
  // Subject and Producer are empty and leave no Info entry, while the parentheses in the title are
  // escaped.
  builder.SaveToStream(out, "My (title)", "Me", "", "pictures", "Pictavo", "", PdfDate{});

  // 150 = 50 + 200 / 2 and 732 = 842 - (60 + 100 / 2): the translation is the image's centre in
  // bottom-up page units, and the -0.50 shift centres the scaled unit square on it. The text's
  // 10.00 is 842 - 814 - 18.
  const std::string content =
      "\nq\n1. 0. 0. 1. 150.00 732.00 cm\n200.00 0. 0. 100.00 0. 0. cm"
      "\n1. 0. 0. 1. -0.50 -0.50 cm\n/GSF255 gs\n/lm0 Do\nQ"
      "\nq\n1. 0. 0. 1. 297.00 10.00 cm\n0.00 0.00 0.00 rg\n/GSF255 gs\n0.00 0.00 0.00 RG"
      "\n/GSS255 gs\n1.00 w\nBT\n/F0 18.00 Tf\n0 Tr\n(1) Tj\nET\nQ";
  // The page tree comes last as object 7, after the content stream, page and image objects it
  // refers to.
  const std::string expected = AssembleFile({
      "<< /Type /Catalog\n/Pages 7 0 R\n>>",
      "<< /ProcSet [/PDF /ImageB ]\n/XObject << /lm0 6 0 R\n>>\n"
      "/Font << /F0 << /Type /Font\n/Subtype /Type1\n/BaseFont /Times-Roman\n"
      "/Encoding /WinAnsiEncoding\n>>\n>>\n"
      "/ExtGState << /GSF255 << /ca 1\n>>\n/GSS255 << /CA 1\n>>\n>>\n>>",
      "<< /Title (My \\(title\\))\n/Author (Me)\n/Keywords (pictures)\n/Creator (Pictavo)\n"
      "/CreationDate (D:20240131235959)\n>>",
      "<< /Length " + std::to_string(content.size()) + "\n>>\nstream\n" + content + "\nendstream",
      "<< /Type /Page\n/Resources 2 0 R\n/MediaBox [0 0 595 842 ]\n/Contents 4 0 R\n"
      "/Parent 7 0 R\n>>",
      "<< /Type /XObject\n/Subtype /Image\n/Length 6\n/ColorSpace /DeviceRGB\n"
      "/BitsPerComponent 8\n/Width 2\n/Height 1\n>>\nstream\n\x03\x02\x01\x06\x05\x04"
      "\nendstream",
      "<< /Type /Pages\n/Kids [5 0 R ]\n/Count 1\n>>",
  });
  EXPECT_EQ(out.Text(), expected);
}

TEST(PdfDocument, InfoEntriesAreEscapedOrEncoded) {
  struct Case {
    const char* title;
    std::string written;
  };
  const Case cases[] = {
      {"a(b)c\\d", "(a\\(b\\)c\\\\d)"s},
      {"tab\there\nline", "(tab\\there\\nline)"s},
      {"\b\f\r", "(\\b\\f\\r)"s},
      // Non-ASCII UTF-8 becomes UTF-16BE with a byte-order mark.
      {"\xC3\xA9", "(\xFE\xFF\x00\xE9)"s},
      // A UTF-16 unit that is a parenthesis byte is escaped too.
      {"\xE2\x80\xA8(", "(\xFE\xFF\x20\\(\x00\\()"s},
  };
  for (const Case& c : cases) {
    PdfBuilder builder;
    const std::string pdf = SaveToText(builder, c.title);
    // Title directly followed by CreationDate shows that the escaped title is the first and only
    // text entry.
    EXPECT_NE(pdf.find("<< /Title " + c.written + "\n/CreationDate"), std::string::npos) << c.title;
  }
}

TEST(PdfDocument, EmptyInfoTextsLeaveOnlyCreationDate) {
  PdfBuilder builder;
  builder.SetDeterministicForTests(test::kTestId, test::kTestDate);
  PdfMemoryOutput out;
  builder.SaveToStream(out, "", "", "", "", "", "", PdfDate{2001, 2, 3, 4, 5, 6});
  EXPECT_EQ(test::ObjectText(out.Text(), 3), "<< /CreationDate (D:20010203040506)\n>>");
}

TEST(PdfDocument, AllInfoFieldsInOrderWithProducer) {
  PdfBuilder builder;
  builder.SetDeterministicForTests(test::kTestId, test::kTestDate);
  PdfMemoryOutput out;
  builder.SaveToStream(out, "T", "A", "S", "K", "C", "P", PdfDate{});
  EXPECT_EQ(test::ObjectText(out.Text(), 3),
            "<< /Title (T)\n/Author (A)\n/Subject (S)\n/Keywords (K)\n/Creator (C)\n"
            "/Producer (P)\n/CreationDate (D:20240131235959)\n>>");
}

TEST(PdfDocument, CrossReferencePointsAtObjectsAndXref) {
  PdfBuilder builder;
  for (int page = 0; page < 3; ++page) {
    builder.AddPage(300 + page, 400);
    builder.AddText(std::to_string(page + 1), "Helvetica", 10, 10, 12, 0, 0, 1, 0, 1, 0, 1);
  }
  const std::string pdf = SaveToText(builder);
  // rfind finds the last xref table, and the +1 skips the newline so the offset lands on "xref".
  const size_t xref = pdf.rfind("\nxref\n") + 1;
  const size_t startxref = pdf.find("startxref\n");
  EXPECT_EQ(std::stoul(pdf.substr(startxref + 10)), xref);
  std::smatch m;
  const std::string table = pdf.substr(xref);
  ASSERT_TRUE(std::regex_search(table, m, std::regex("^xref\n0 (\\d+)\n")));
  const int count = std::stoi(m[1]);
  EXPECT_EQ(count, 11);  // 3 fixed + 2 per page + Pages
  size_t entry = xref + m[0].length();
  EXPECT_EQ(pdf.substr(entry, 20), "0000000000 65535 f \n");
  for (int n = 1; n < count; ++n) {
    // Entries are fixed 20-byte lines, so each one sits 20 bytes after the last.
    entry += 20;
    const std::string line = pdf.substr(entry, 20);
    ASSERT_TRUE(std::regex_match(line, std::regex("\\d{10} 00000 n \n"))) << line;
    const size_t offset = std::stoul(line.substr(0, 10));
    // The offset must land on "n 0 obj" with its newline, which is n's digits plus seven
    // characters.
    EXPECT_EQ(pdf.compare(offset, std::to_string(n).size() + 7, std::to_string(n) + " 0 obj\n"), 0)
        << "object " << n;
  }
  EXPECT_EQ(pdf.substr(entry + 20, 8), "trailer\n");
}

TEST(PdfDocument, IdIsRandomPerDocumentAndRepeatedInTrailer) {
  std::set<std::string> ids;
  for (int i = 0; i < 2; ++i) {
    PdfBuilder builder;
    PdfMemoryOutput out;
    builder.SaveToStream(out, "", "", "", "", "", "", PdfDate{});
    std::smatch m;
    const std::string pdf = out.Text();
    ASSERT_TRUE(
        std::regex_search(pdf, m, std::regex("/ID \\[<([0-9a-f]{32})> <([0-9a-f]{32})>\\]>>\n")));
    EXPECT_EQ(m[1], m[2]);
    ids.insert(m[1]);
  }
  // Two documents saved without a test id get different ids.
  EXPECT_EQ(ids.size(), 2u);
}

TEST(PdfDocument, CreationDateNowIsLocalTime) {
  PdfBuilder builder;
  PdfMemoryOutput out;
  const PdfDate before = PdfDate::Now();
  builder.SaveToStream(out, "", "", "", "", "", "", PdfDate{});
  std::smatch m;
  const std::string pdf = out.Text();
  ASSERT_TRUE(std::regex_search(pdf, m, std::regex("/CreationDate \\(D:(\\d{4})(\\d{10})\\)")));
  // Only the year is compared, since the later fields can move on between Now and the save.
  EXPECT_EQ(std::stoi(m[1]), before.Year);
}

TEST(PdfDocument, SavingTwiceIsRefused) {
  PdfBuilder builder;
  PdfMemoryOutput out;
  builder.SaveToStream(out, "", "", "", "", "", "", PdfDate{});
  // After one save the builder refuses both a second save and more pages.
  EXPECT_THROW(builder.SaveToStream(out, "", "", "", "", "", "", PdfDate{}), std::logic_error);
  EXPECT_THROW(builder.AddPage(10, 10), std::logic_error);
}

TEST(PdfDocument, SaveToFileWritesACheckedFile) {
  test::TempDir dir;
  PdfBuilder builder;
  builder.SetTempDirectory(dir.Path());
  builder.AddPage(595, 842);
  Bitmap bitmap;
  test::FillColor(bitmap, 13, 7, false);
  builder.AddImage(100, 50, 10, 10, bitmap, 30, 0.5, 0);
  const std::string path = dir.File("out.pdf");
  // An existing longer file is replaced, not overwritten in part.
  test::WriteFileBytes(path, std::vector<uint8_t>(100000, 'z'));
  test::SaveAndCheck(builder, path);
  // The file is larger than the raw pixels, 13 * 7 * 3 = 273 bytes, and smaller than the old
  // 100000-byte file, so the old tail is gone.
  EXPECT_GT(std::filesystem::file_size(path), 13u * 7 * 3);
  EXPECT_LT(std::filesystem::file_size(path), 100000u);
}

TEST(PdfDocument, MissingFolderGivesCannotCreateWithFullPath) {
  test::TempDir dir;
  // A relative path, while the message must name the full absolute path.
  const std::string relative =
      std::filesystem::relative(dir.File("missing/out.pdf"), std::filesystem::current_path())
          .string();
  PdfBuilder builder;
  builder.AddPage(100, 100);
  try {
    builder.SaveToFile(relative, "", "", "", "", "", "", PdfDate{});
    FAIL() << "no error";
  } catch (const FileError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + dir.File("missing/out.pdf") +
                                         "\". " + std::strerror(ENOENT));
  }
  // The missing folder is not created as a side effect.
  EXPECT_FALSE(std::filesystem::exists(dir.File("missing")));
  // Still whole: it saves afterwards.
  PdfMemoryOutput out;
  EXPECT_NO_THROW(builder.SaveToStream(out, "", "", "", "", "", "", PdfDate{}));
}

TEST(PdfDocument, FullDiskIsAnErrorNotASuccess) {
  // Writes to /dev/full fail for want of space, so the save must throw instead of reporting
  // success.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const struct {
    const char* what;
    int width;
  } cases[] = {{"small file (fails at flush)", 2}, {"image data larger than the buffer", 300}};
  for (const auto& c : cases) {
    test::TempDir dir;
    PdfBuilder builder;
    builder.SetTempDirectory(dir.Path());
    builder.AddPage(100, 100);
    Bitmap bitmap;
    test::FillColor(bitmap, c.width, c.width, false);
    builder.AddImage(0, 0, 0, 0, bitmap, 0, 1, 0);
    EXPECT_THROW(builder.SaveToFile("/dev/full", "", "", "", "", "", "", PdfDate{}), FileError)
        << c.what;
  }
}

// Reports positions as if a large file had been written before.
class OffsetOutput final : public PdfOutput {
 public:
  // Position adds the base to the bytes written so far, so every offset in the output is shifted
  // by base.
  explicit OffsetOutput(int64_t base) : m_base(base) {}
  void Write(const void* data, size_t count) override {
    const auto* p = static_cast<const char*>(data);
    m_text.append(p, count);
  }
  using PdfOutput::Write;
  int64_t Position() const override { return m_base + static_cast<int64_t>(m_text.size()); }
  const std::string& Text() const { return m_text; }

 private:
  int64_t m_base;
  std::string m_text;
};

TEST(PdfDocument, OffsetsBeyondTwoGigabytesStayExact) {
  // 3 GiB + 5 = 3221225477, which does not fit a signed 32-bit int.
  const int64_t base = 3LL * 1024 * 1024 * 1024 + 5;  // past INT32_MAX
  PdfBuilder builder;
  builder.AddPage(10, 10);
  builder.SetDeterministicForTests(test::kTestId, test::kTestDate);
  OffsetOutput out(base);
  builder.SaveToStream(out, "", "", "", "", "", "", PdfDate{});
  const std::string& pdf = out.Text();
  const size_t xref = pdf.rfind("\nxref\n") + 1;
  EXPECT_NE(pdf.find("startxref\n" + std::to_string(base + static_cast<int64_t>(xref)) + "\n"),
            std::string::npos);
  const size_t catalog = pdf.find("1 0 obj\n");
  EXPECT_NE(pdf.find(Pad10(static_cast<size_t>(base) + catalog) + " 00000 n \n"),
            std::string::npos);
}

TEST(PdfDocument, OffsetsThatNoXrefEntryCanHoldAreRefused) {
  PdfBuilder builder;
  // An offset of 10000000000 has 11 digits, one more than an xref entry holds, so the save throws
  // FileError.
  OffsetOutput out(10000000000LL);
  EXPECT_THROW(builder.SaveToStream(out, "", "", "", "", "", "", PdfDate{}), FileError);
}

TEST(TempFile, NameModeAndRemoval) {
  test::TempDir dir;
  {
    TempFile file(dir.Path());
    const std::string name = std::filesystem::path(file.Name()).filename().string();
    // The name is ~pvtemp- with eight uppercase hex digits and .tmp.
    EXPECT_TRUE(std::regex_match(name, std::regex("~pvtemp-[0-9A-F]{8}\\.tmp"))) << name;
    EXPECT_EQ(std::filesystem::path(file.Name()).parent_path(), dir.Path());
    struct stat info {};
    ASSERT_EQ(fstat(file.Descriptor(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Already gone from the folder: nothing is left behind, however the
    // process ends.
    EXPECT_FALSE(std::filesystem::exists(file.Name()));
    // A link count of 0 shows the file is already unlinked while the descriptor stays open.
    EXPECT_EQ(info.st_nlink, 0u);
    const std::string data(300000, 'x');
    file.Append(data.data(), data.size());
    EXPECT_EQ(file.Size(), 300000);
    PdfMemoryOutput out;
    // CopyTo copies a prefix: the first 250000 of the 300000 bytes.
    file.CopyTo(out, 250000);
    EXPECT_EQ(out.Text(), data.substr(0, 250000));
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST(TempFile, UnwritableFolderGivesUnableToCreate) {
  test::TempDir dir;
  const std::string folder = dir.File("nope");
  try {
    TempFile file(folder);
    FAIL() << "no error";
  } catch (const FileError& e) {
    // rfind at position 0 tests that the message starts with this prefix.
    EXPECT_EQ(std::string(e.what()).rfind("Unable to create " + folder + "/~pvtemp-", 0), 0u)
        << e.what();
  }
}

TEST(TempFile, ImageFailureLeavesBuilderConsistent) {
  test::TempDir dir;
  PdfBuilder builder;
  builder.SetTempDirectory(dir.File("nope"));
  builder.AddPage(100, 100);
  Bitmap bitmap;
  test::FillColor(bitmap, 4, 4, false);
  // The temp folder does not exist, so adding the image throws.
  EXPECT_THROW(builder.AddImage(0, 0, 0, 0, bitmap, 0, 1, 0), FileError);
  // The stream stays registered and in memory; the document still saves.
  builder.SetTempDirectory(dir.Path());
  const std::string path = dir.File("after-failure.pdf");
  test::SaveAndCheck(builder, path);
}

TEST(TempFile, BuilderHoldsImageDataOnlyInTempFiles) {
  test::TempDir dir;
  // Counts this process's open descriptors whose link target names a scratch file; an unlinked
  // file's target still contains its old name.
  auto openScratchFiles = [] {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code error;
      const auto target = std::filesystem::read_symlink(entry.path(), error).string();
      if (!error && target.find("~pvtemp-") != std::string::npos) ++count;
    }
    return count;
  };
  const int before = openScratchFiles();
  {
    PdfBuilder builder;
    builder.SetTempDirectory(dir.Path());
    builder.AddPage(100, 100);
    Bitmap bitmap;
    test::FillColor(bitmap, 5, 5, false);
    test::AddAlphaRamp(bitmap);
    // Images and soft masks share one scratch file, however many there are.
    for (int image = 0; image < 50; ++image) {
      builder.AddImage(0, 0, 0, 0, bitmap, 0, 1, 0);
      // Exactly one more scratch file at every step, images and alpha masks alike.
      ASSERT_EQ(openScratchFiles(), before + 1) << image;
    }
    // Nothing appears in the folder, as the scratch file is unlinked.
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
    test::SaveAndCheck(builder, dir.File("out.pdf"));
    std::filesystem::remove(dir.File("out.pdf"));
  }
  // Destroying the builder closes the scratch file.
  EXPECT_EQ(openScratchFiles(), before);
}

}  // namespace
}  // namespace pictavo
