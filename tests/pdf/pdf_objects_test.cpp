/*
 * Checks how PDF objects serialise themselves and how numbers and text are formatted for output.
 * Body writes any object through WriteToStream into a PdfMemoryOutput and returns the bytes, so
 * each test compares one object's exact text. Later tests cover ownership inside containers,
 * stream data moved to a temporary file, UTF-8 conversion, and that the process locale leaves the
 * document bytes unchanged.
 */
#include "pdf/pdf_objects.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <locale>

#include "pdf/pdf_builder.h"
#include "pdf/pdf_number_format.h"
#include "pdf/pdf_output.h"
#include "pdf/pdf_text_encoding.h"
#include "pdf_test_helpers.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

using namespace std::string_literals;

std::string Body(PdfObject& object) {
  PdfMemoryOutput out;
  object.WriteToStream(out);
  return out.Text();
}

// Halves round away from zero, even 2.675 and 0.285 whose doubles lie just below the half; results
// that round to zero print without a minus sign, and 9.995 carries into "10.00".
TEST(PdfNumbers, FixedTwoDecimals) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.5, "0.50"},
      {-0.5, "-0.50"},
      {595.2756, "595.28"},
      {0.125, "0.13"},
      {1, "1.00"},
      {-0.001, "0.00"},
      {-0.0, "0.00"},
      {-0.005, "-0.01"},
      {0.004999, "0.00"},
      {2.675, "2.68"},
      {9.995, "10.00"},
      {-99.999, "-100.00"},
      {1e15, "1000000000000000.00"},
      {0.285, "0.29"},
      {123456.7, "123456.70"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatFixed2(c.value), c.text) << c.value;
}

// A whole value prints with no decimals, even 1e20, which is written out in full digits, while any
// fraction keeps exactly two places.
TEST(PdfNumbers, RealObjectDropsDecimalsOfWholeValues) {
  const struct {
    double value;
    const char* text;
  } cases[] = {{1, "1"},       {0.5, "0.50"}, {0.333, "0.33"}, {0.125, "0.13"},
               {-3, "-3"},     {-0.0, "0"},   {255, "255"},    {1e20, "100000000000000000000"},
               {-2.5, "-2.50"}};
  for (const auto& c : cases) {
    PdfRealObject real(c.value);
    EXPECT_EQ(Body(real), c.text) << c.value;
  }
}

// Names write spaces, bytes from 0x80 up and control bytes as '#' plus two hex digits; strings
// escape parentheses and backslash and write CR, LF, tab, backspace and form feed as letter
// escapes. An integer beyond 32 bits prints whole.
TEST(PdfObjects, Bodies) {
  PdfRefObject ref(12, 0);
  PdfIntegerObject negative(-42);
  PdfIntegerObject big(5000000000LL);
  PdfBooleanObject yes(true), no(false);
  PdfNameObject plain("Type"), spaced("A B"), high("x\xE9#/"), control("\x01"s);
  PdfStringObject ascii("a(b)\\c\r\n\t\b\f"), empty("");
  PdfArrayObject emptyArray;
  PdfDictionaryObject emptyDictionary;
  const struct {
    PdfObject* object;
    std::string text;
  } cases[] = {
      {&ref, "12 0 R"},
      {&negative, "-42"},
      {&big, "5000000000"},
      {&yes, "true"},
      {&no, "false"},
      {&plain, "/Type"},
      {&spaced, "/A#20B"},
      {&high, "/x#E9#/"},
      {&control, "/#01"},
      {&ascii, "(a\\(b\\)\\\\c\\r\\n\\t\\b\\f)"},
      {&empty, "()"},
      {&emptyArray, "[]"},
      {&emptyDictionary, "<< >>"},
  };
  for (const auto& c : cases) EXPECT_EQ(Body(*c.object), c.text);
}

// Arrays write each element followed by a space. Dictionaries keep insertion order and duplicate
// keys; Insert places an entry at a position, IndexOf returns the first match or -1, and ReplaceAt
// swaps only the value at that position.
TEST(PdfObjects, ContainersKeepOrderAndFormat) {
  PdfArrayObject box;
  for (int v : {0, 0, 595, 842}) box.Add(MakeInteger(v));
  EXPECT_EQ(Body(box), "[0 0 595 842 ]");

  PdfDictionaryObject dict;
  dict.Add("Z", MakeInteger(1));
  dict.Add("A", MakeName("B"));
  dict.Add("Z", MakeInteger(2));  // duplicates are kept
  dict.Insert(0, "First", std::make_unique<PdfBooleanObject>(true));
  EXPECT_EQ(Body(dict), "<< /First true\n/Z 1\n/A /B\n/Z 2\n>>");
  EXPECT_EQ(dict.IndexOf("Z"), 1);
  EXPECT_EQ(dict.IndexOf("Missing"), -1);
  dict.ReplaceAt(1, MakeInteger(7));
  EXPECT_EQ(Body(dict), "<< /First true\n/Z 7\n/A /B\n/Z 2\n>>");
  // Keys are written as given, without escaping.
  PdfDictionaryObject raw;
  raw.Add("a b", MakeInteger(0));
  EXPECT_EQ(Body(raw), "<< /a b 0\n>>");
}

// Position records the output offset at which the object began, here after five bytes were already
// written.
TEST(PdfObjects, WriteToStreamRecordsPosition) {
  PdfMemoryOutput out;
  out.Write("12345");
  PdfIntegerObject value(3);
  value.WriteToStream(out);
  EXPECT_EQ(value.Position, 5);
}

// Length is computed from the stored data and written before any other dictionary entry. The moved
// data spans two copy blocks plus 17 bytes, so a partial last block is exercised; after the move
// Data is empty while StoredLength still reports the size.
TEST(PdfObjects, StreamLengthIsSetWhenWrittenFromMemoryOrTempFile) {
  test::TempDir dir;
  PdfStreamObject inMemory("abc", 3);
  inMemory.AppendData("de");
  inMemory.Dictionary().Add("Filter", MakeName("X"));
  EXPECT_EQ(Body(inMemory), "<< /Length 5\n/Filter /X\n>>\nstream\nabcde\nendstream");

  PdfStreamObject moved;
  const std::string data(TempFile::kCopyBlock * 2 + 17, 'q');
  moved.AppendData(data);
  moved.MoveToTempFile(dir.Path());
  EXPECT_TRUE(moved.Data().empty());
  EXPECT_EQ(moved.StoredLength(), static_cast<int64_t>(data.size()));
  const std::string expected =
      "<< /Length " + std::to_string(data.size()) + "\n>>\nstream\n" + data + "\nendstream";
  EXPECT_EQ(Body(moved), expected);
  // Writing twice gives the same bytes (the temp file is read from its start).
  EXPECT_EQ(Body(moved), expected);

  PdfStreamObject empty;
  EXPECT_EQ(Body(empty), "<< /Length 0\n>>\nstream\n\nendstream");
}

// Records the order in which objects are destroyed.
class Tracked final : public PdfObject {
 public:
  // The log is borrowed and must outlive the object.
  Tracked(std::string* log, char id) : m_log(log), m_id(id) {}
  // Appends the id on destruction, so the log spells out the destruction order.
  ~Tracked() override { *m_log += m_id; }

 protected:
  void WriteBody(PdfOutput& out) override { out.Write("t"); }

 private:
  std::string* m_log;
  char m_id;
};

// Containers destroy their owned children last to first, and the dict is declared after the array
// so it goes first: y, x, then b, a. The shared object is never destroyed by either container;
// AddShared of an object whose Shared flag is false throws logic_error.
TEST(PdfObjects, ContainersFreeLastToFirstAndSpareShared) {
  std::string log;
  Tracked shared(&log, 'S');
  shared.Shared = true;
  {
    PdfArrayObject array;
    array.Add(std::make_unique<Tracked>(&log, 'a'));
    array.AddShared(shared);
    array.Add(std::make_unique<Tracked>(&log, 'b'));
    PdfDictionaryObject dict;
    dict.Add("x", std::make_unique<Tracked>(&log, 'x'));
    dict.AddShared("s", shared);
    dict.Add("y", std::make_unique<Tracked>(&log, 'y'));
    EXPECT_EQ(Body(array), "[t t t ]");
  }
  EXPECT_EQ(log, "yxba");
  PdfIntegerObject notShared(1);
  PdfArrayObject array;
  EXPECT_THROW(array.AddShared(notShared), std::logic_error);
}

// Each case gives the WinAnsi bytes and the big-endian UTF-16 with a FE FF mark; a code point
// above 0xFFFF becomes a surrogate pair, and the invalid two-byte sequence yields one replacement
// per byte.
TEST(PdfText, Utf8Conversions) {
  const struct {
    std::string utf8;
    std::string winAnsi;
    std::string utf16;
  } cases[] = {
      {"Az", "Az", "\xFE\xFF\0A\0z"s},
      {"\xC3\xA9\xE2\x82\xAC", "\xE9\x80", "\xFE\xFF\x00\xE9\x20\xAC"s},
      {"\xE2\x80\x9C\xC5\xB8", "\x93\x9F", "\xFE\xFF\x20\x1C\x01\x78"s},
      {"\xE4\xB8\xAD", "?", "\xFE\xFF\x4E\x2D"s},
      {"\xF0\x9F\x98\x80", "?", "\xFE\xFF\xD8\x3D\xDE\x00"s},
      // A stray byte is not text: it becomes U+FFFD and then '?'.
      {"a\xFF"
       "b",
       "a?b", "\xFE\xFF\0a\xFF\xFD\0b"s},
      {"\xC0\x80", "??", "\xFE\xFF\xFF\xFD\xFF\xFD"s},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToWinAnsi(c.utf8), c.winAnsi) << c.utf8;
    EXPECT_EQ(Utf8ToUtf16BeWithBom(c.utf8), c.utf16) << c.utf8;
  }
}

// A comma-decimal locale in the C library (built with localedef when that
// is possible) and in the C++ library must not change a single byte.
class CommaDecimal : public std::numpunct<char> {
 protected:
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  // Groups of three with '.' as separator and ',' as decimal point, so any number formatted
  // through this locale would show the difference.
  std::string do_grouping() const override { return "\3"; }
};

// Fractional positions, sizes, angles and opacities across an image, text and an ellipse give the
// locale many numbers to affect.
std::string BuildSampleDocument() {
  PdfBuilder builder;
  builder.AddPage(595, 842);
  Bitmap bitmap;
  test::FillColor(bitmap, 3, 2, false);
  builder.AddImage(123, -1, 10.25, 20.75, bitmap, 33.3, 0.499, 0);
  builder.AddText("12", "Helvetica", 1.5, 2.5, 10.5, 45, 0x336699, 0.75, 0xFF, 0.25, 2, 0.3);
  builder.AddEllipse(0, true, 1.1, 2.2, 3.3, 4.4, 0.5, 1, 0xFF00, 0.5);
  return test::SaveToText(builder);
}

// The reference is built first in the default locale. The C locale is switched only when localedef
// can build de_DE into the temporary directory that LOCPATH then points to; the C++ global locale
// always gets the comma facet. Both are restored and LOCPATH cleared before comparing, so a
// mismatch does not leave later tests running in the comma locale.
TEST(PdfNumbers, OutputIgnoresTheProcessLocale) {
  const std::string reference = BuildSampleDocument();
  test::TempDir dir;
  std::string cLocale = "C";
  if (test::ToolAvailable("localedef") &&
      test::RunCommand("localedef -i de_DE -f UTF-8 " + test::ShellQuote(dir.File("de_DE.UTF-8")))
              .exitCode == 0) {
    setenv("LOCPATH", dir.Path().c_str(), 1);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8")) cLocale = "de_DE.UTF-8";
  }
  const std::locale previous =
      std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
  const std::string localized = BuildSampleDocument();
  std::locale::global(previous);
  std::setlocale(LC_ALL, "C");
  unsetenv("LOCPATH");
  EXPECT_EQ(localized, reference) << "C locale " << cLocale;
  // Without a comma C locale only the C++ side was exercised, and the note says so.
  if (cLocale == "C") std::cout << "note: no comma-decimal C locale could be made\n";
}

}  // namespace
}  // namespace pictavo
