/*
 * Tests how PdfBuilder places, encodes and stores bitmaps on pages, how pages are numbered and
 * written, and how opacity states and cancellation behave. Every test reads the saved document as
 * text and picks objects by number: object 2 holds the resources, object 4 the first page's
 * content stream and object 5 the first page, with later pages and images following, so the
 * numbers shift as images are added. AddImage takes box width, box height, x, y, bitmap, angle,
 * opacity and compression code.
 */
#include <gtest/gtest.h>

#include <regex>

#include "base/cancel_token.h"
#include "codecs/progress_record.h"
#include "imaging/image_params.h"
#include "pdf/pdf_builder.h"
#include "pdf/pdf_output.h"
#include "pdf_test_helpers.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

// The content stream's data of the only page (object 4).
std::string PageContent(PdfBuilder& builder) {
  // The +7 skips "stream\n" and the rfind drops the newline before "endstream".
  const std::string object = test::ObjectText(test::SaveToText(builder), 4);
  const size_t start = object.find("stream\n") + 7;
  return object.substr(start, object.rfind("\nendstream") - start);
}

// Placement translates to the box centre, rotates when the angle is non-zero, scales the unit
// image to the box and shifts by -0.5 so the image sits centred. Worked example: x 50 + 200/2 =
// 150 and y 842 - 60 - 100/2 = 732. A zero box uses the 4x3 bitmap's pixels as points, centred at
// 2 and 842 - 1.5 = 840.5; height -1 with width 8 gives 8 × 3/4 = 6, and -30 degrees gives cos
// 0.87 and sin -0.50.
TEST(PdfPage, ImageOperatorText) {
  const struct {
    const char* what;
    int boxWidth, boxHeight;
    double x, y, angle, opacity;
    const char* text;
  } cases[] = {
      {"worked example", 200, 100, 50, 60, 0, 1,
       "\nq\n1. 0. 0. 1. 150.00 732.00 cm\n200.00 0. 0. 100.00 0. 0. cm"
       "\n1. 0. 0. 1. -0.50 -0.50 cm\n/GSF255 gs\n/lm0 Do\nQ"},
      {"quarter turn", 200, 100, 50, 60, 90, 1,
       "\nq\n1. 0. 0. 1. 150.00 732.00 cm\n0.00 1.00 -1.00 0.00 0 0 cm"
       "\n200.00 0. 0. 100.00 0. 0. cm\n1. 0. 0. 1. -0.50 -0.50 cm\n/GSF255 gs\n/lm0 Do\nQ"},
      {"zero box is one point per pixel", 0, 0, 0, 0, 0, 0.5,
       "\nq\n1. 0. 0. 1. 2.00 840.50 cm\n4.00 0. 0. 3.00 0. 0. cm"
       "\n1. 0. 0. 1. -0.50 -0.50 cm\n/GSF127 gs\n/lm0 Do\nQ"},
      {"-1 keeps the proportion", 8, -1, 0.125, 0, -30, 0,
       "\nq\n1. 0. 0. 1. 4.13 839.00 cm\n0.87 -0.50 0.50 0.87 0 0 cm"
       "\n8.00 0. 0. 6.00 0. 0. cm\n1. 0. 0. 1. -0.50 -0.50 cm\n/GSF0 gs\n/lm0 Do\nQ"},
  };
  for (const auto& c : cases) {
    PdfBuilder builder;
    builder.AddPage(595, 842);
    Bitmap bitmap;
    test::FillColor(bitmap, 4, 3, false);
    builder.AddImage(c.boxWidth, c.boxHeight, c.x, c.y, bitmap, c.angle, c.opacity, 0);
    EXPECT_EQ(PageContent(builder), c.text) << c.what;
  }
}

// A page with nothing drawn still gets a content object with an empty stream; FlipY measures from
// the last page's height, 200 - 50 = 150.
TEST(PdfPage, EmptyPageHasEmptyContent) {
  PdfBuilder builder;
  EXPECT_EQ(builder.AddPage(100, 200), 0);
  EXPECT_EQ(builder.FlipY(50), 150);
  EXPECT_EQ(test::ObjectText(test::SaveToText(builder), 4),
            "<< /Length 0\n>>\nstream\n\nendstream");
}

// FlipY needs a page; AppendToContent accepts any existing page index and refuses one past the
// end. The second page's content is object 6 and its page object 7; the page tree, object 8, lists
// both pages and each names it as parent. Length 8 counts "\n% first".
TEST(PdfPage, PagesAreNumberedAndDrawingGoesToTheLast) {
  PdfBuilder builder;
  EXPECT_THROW(builder.FlipY(0), std::logic_error);
  EXPECT_EQ(builder.AddPage(100, 200), 0);
  EXPECT_EQ(builder.AddPage(300, 400), 1);
  EXPECT_EQ(builder.PageCount(), 2);
  EXPECT_EQ(builder.FlipY(10), 390);
  builder.AppendToContent(0, "\n% first");
  EXPECT_THROW(builder.AppendToContent(2, "x"), std::out_of_range);
  const std::string pdf = test::SaveToText(builder);
  EXPECT_EQ(test::ObjectText(pdf, 4), "<< /Length 8\n>>\nstream\n\n% first\nendstream");
  EXPECT_EQ(test::ObjectText(pdf, 7),
            "<< /Type /Page\n/Resources 2 0 R\n/MediaBox [0 0 300 400 ]\n/Contents 6 0 R\n"
            "/Parent 8 0 R\n>>");
  EXPECT_EQ(test::ObjectText(pdf, 8), "<< /Type /Pages\n/Kids [5 0 R 7 0 R ]\n/Count 2\n>>");
}

// Once the next page is added the earlier page's content moves to the scratch file; text appended
// afterwards must still land at its end and Length must count both parts.
TEST(PdfPage, EarlierPagesTakeMoreContentOnceTheirsIsStoredAway) {
  test::TempDir dir;
  PdfBuilder builder;
  builder.SetTempDirectory(dir.Path());
  Bitmap bitmap;
  test::FillColor(bitmap, 2, 2, false);
  builder.AddPage(100, 200);
  builder.AddImage(10, 10, 0, 0, bitmap, 0, 1, 0);
  builder.AddPage(300, 400);  // the first page's content goes to the scratch file
  builder.AddImage(10, 10, 0, 0, bitmap, 0, 1, 0);
  builder.AppendToContent(0, "\n% first");
  builder.AddPage(500, 600);
  builder.AppendToContent(1, "\n% second");
  const std::string pdf = test::SaveToText(builder);
  // The +10 skips ">>\nstream\n"; the number after "/Length " must equal the bytes up to the
  // newline before "endstream".
  auto expectLengthMatches = [](const std::string& object) {
    const size_t data = object.find(">>\nstream\n") + 10;
    const size_t end = object.rfind("\nendstream");
    EXPECT_EQ(std::stoul(object.substr(object.find("/Length ") + 8)), end - data) << object;
  };
  const std::string first = test::ObjectText(pdf, 4);
  expectLengthMatches(first);
  EXPECT_NE(first.find("/lm0 Do"), std::string::npos) << first;
  // 18 is the length of "\n% first\nendstream", so the appended text must be the last thing in the
  // stream.
  EXPECT_EQ(first.substr(first.size() - 18), "\n% first\nendstream") << first;
  const std::string second = test::ObjectText(pdf, 7);
  expectLengthMatches(second);
  EXPECT_NE(second.find("/lm1 Do"), std::string::npos) << second;
  EXPECT_EQ(second.substr(second.size() - 19), "\n% second\nendstream") << second;
}

// With no page to draw on, the call throws logic_error.
TEST(PdfPage, ImageNeedsAPage) {
  PdfBuilder builder;
  Bitmap bitmap;
  test::FillColor(bitmap, 2, 2, false);
  EXPECT_THROW(builder.AddImage(0, 0, 0, 0, bitmap, 0, 1, 0), std::logic_error);
}

// The level is the opacity times 255, clamped to 0..255 and truncated: 0.499 gives 127.2 and
// reuses GSF127, 7 reuses GSF255 and -1 gives 0. Each state enters ExtGState once, in first-use
// order, holding the opacity that created it, under ca for fill and CA for stroke.
TEST(PdfPage, OpacityStatesAreSharedByLevel) {
  PdfBuilder builder;
  builder.AddPage(10, 10);
  const struct {
    double opacity;
    bool stroke;
    const char* name;
  } cases[] = {{0.5, false, "GSF127"}, {0.499, false, "GSF127"}, {1, false, "GSF255"},
               {7, false, "GSF255"},   {-1, false, "GSF0"},      {0.5, true, "GSS127"},
               {0.25, true, "GSS63"},  {0, true, "GSS0"}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.stroke ? builder.StrokeAlphaState(c.opacity) : builder.FillAlphaState(c.opacity),
              c.name)
        << c.opacity;
  }
  const std::string resources = test::ObjectText(test::SaveToText(builder), 2);
  EXPECT_NE(resources.find("/ExtGState << /GSF127 << /ca 0.50\n>>\n/GSF255 << /ca 1\n>>\n"
                           "/GSF0 << /ca -1\n>>\n/GSS127 << /CA 0.50\n>>\n"
                           "/GSS63 << /CA 0.25\n>>\n/GSS0 << /CA 0\n>>\n>>"),
            std::string::npos)
      << resources;
}

// One row of the encoding table: pixel format, whether an alpha ramp is added, the compression
// code passed in, the code expected back after AddBitmap and the image dictionary expected.
struct ImageCase {
  const char* what;
  PixelFormat format;
  bool alpha;
  uint8_t code;
  uint8_t codeAfter;
  const char* dictionary;  // the image's, with @L for its Length
};

// The dictionaries of the encoding table; the compressed entries only need
// the call sites, not the bytes.
TEST(PdfPage, ImageDictionariesFollowTheEncodingTable) {
  // Ten one-bit pixels need two bytes per row, so three rows make Length 6, while 24-bit colour
  // makes 10 × 3 × 3 = 90. Codes 1 to 3 on a colour image stay unchanged in params, yet its data
  // is written with no filter. Alpha on a colour image adds an SMask; alpha on a bilevel image is
  // dropped.
  const ImageCase cases[] = {
      {"bw raw", PixelFormat::pf1g, false, 0, 0,
       "<< /Type /XObject\n/Subtype /Image\n/Length 6\n/ColorSpace /DeviceGray\n"
       "/BitsPerComponent 1\n/Width 10\n/Height 3\n>>"},
      {"bw with alpha gets no mask", PixelFormat::pf1g, true, 0, 0,
       "<< /Type /XObject\n/Subtype /Image\n/Length 6\n/ColorSpace /DeviceGray\n"
       "/BitsPerComponent 1\n/Width 10\n/Height 3\n>>"},
      {"colour rle stays raw", PixelFormat::pf24RGB, false, 1, 1,
       "<< /Type /XObject\n/Subtype /Image\n/Length 90\n/ColorSpace /DeviceRGB\n"
       "/BitsPerComponent 8\n/Width 10\n/Height 3\n>>"},
      {"colour g4 stays raw", PixelFormat::pf24RGB, false, 2, 2,
       "<< /Type /XObject\n/Subtype /Image\n/Length 90\n/ColorSpace /DeviceRGB\n"
       "/BitsPerComponent 8\n/Width 10\n/Height 3\n>>"},
      {"colour g3 stays raw", PixelFormat::pf24RGB, false, 3, 3,
       "<< /Type /XObject\n/Subtype /Image\n/Length 90\n/ColorSpace /DeviceRGB\n"
       "/BitsPerComponent 8\n/Width 10\n/Height 3\n>>"},
      {"colour with alpha", PixelFormat::pf24RGB, true, 0, 0,
       "<< /Type /XObject\n/Subtype /Image\n/Length 90\n/ColorSpace /DeviceRGB\n"
       "/BitsPerComponent 8\n/Width 10\n/Height 3\n/SMask 6 0 R\n>>"},
  };
  for (const auto& c : cases) {
    PdfBuilder builder;
    builder.AddPage(100, 100);
    Bitmap bitmap;
    if (c.format == PixelFormat::pf1g) {
      test::FillOneBit(bitmap, 10, 3);
    } else {
      test::FillColor(bitmap, 10, 3, false);
    }
    if (c.alpha) test::AddAlphaRamp(bitmap);
    ImageParams params;
    params.PdfCompression = c.code;
    ProgressRecord progress;
    builder.AddBitmap(20, 20, 0, 0, bitmap, 0, 1, params, progress);
    EXPECT_EQ(params.PdfCompression, c.codeAfter) << c.what;
    const std::string pdf = test::SaveToText(builder);
    // The soft mask is written first as object 6, pushing the image to object 7 under the resource
    // name /lm1.
    const int imageNumber = c.alpha && c.format != PixelFormat::pf1g ? 7 : 6;
    const std::string image = test::ObjectText(pdf, imageNumber);
    EXPECT_EQ(image.substr(0, image.find(">>") + 2), c.dictionary) << c.what;
    const std::string resourceName = imageNumber == 7 ? "/lm1" : "/lm0";
    EXPECT_NE(
        pdf.find("/XObject << " + resourceName + " " + std::to_string(imageNumber) + " 0 R\n>>"),
        std::string::npos)
        << c.what;
    if (imageNumber == 7) {
      // The mask is 8-bit gray with one byte per pixel, so 10 × 3 gives Length 30.
      const test::DecodedImage alpha = test::ExpectedAlpha(bitmap);
      EXPECT_EQ(test::ObjectText(pdf, 6),
                "<< /Length 30\n/Type /XObject\n/Subtype /Image\n/ColorSpace /DeviceGray\n"
                "/BitsPerComponent 8\n/Width 10\n/Height 3\n>>\nstream\n" +
                    std::string(alpha.pixels.begin(), alpha.pixels.end()) + "\nendstream");
    }
  }
}

// Colour pixels are held as BGR, so each triple is reversed in the stream, e.g. 1,2,3 becomes
// 3,2,1; the bilevel image is object 6 and the colour one object 7.
TEST(PdfPage, RawDataIsRowsWithoutPaddingInRgbOrder) {
  PdfBuilder builder;
  builder.AddPage(100, 100);
  Bitmap bw;
  ASSERT_TRUE(bw.Allocate(10, 2, PixelFormat::pf1g));
  // Row length is 4 bytes; only 2 belong to the image; spare bits pass on.
  const uint8_t rows[2][4] = {{0xA5, 0xFF, 0xEE, 0xEE}, {0x01, 0x3F, 0xEE, 0xEE}};
  std::copy(rows[0], rows[0] + 4, bw.Row(0));
  std::copy(rows[1], rows[1] + 4, bw.Row(1));
  builder.AddImage(0, 0, 0, 0, bw, 0, 1, 0);
  Bitmap colour;
  ASSERT_TRUE(colour.Allocate(2, 2, PixelFormat::pf24RGB));
  const uint8_t bgr[2][6] = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}};
  std::copy(bgr[0], bgr[0] + 6, colour.Row(0));
  std::copy(bgr[1], bgr[1] + 6, colour.Row(1));
  builder.AddImage(0, 0, 0, 0, colour, 0, 1, 5 - 5);
  const std::string pdf = test::SaveToText(builder);
  auto data = [&](int number) {
    const std::string object = test::ObjectText(pdf, number);
    const size_t start = object.find("stream\n") + 7;
    return object.substr(start, object.rfind("\nendstream") - start);
  };
  EXPECT_EQ(data(6), "\xA5\xFF\x01\x3F");
  EXPECT_EQ(data(7), "\x03\x02\x01\x06\x05\x04\x09\x08\x07\x0C\x0B\x0A");
  // The caller's bitmap is not changed.
  EXPECT_EQ(colour.Row(0)[0], 1);
}

// Each page gets its own image object: 6 for the first, and 9 for the second after its content 7
// and page 8.
TEST(PdfPage, SameBitmapTwiceIsStoredTwice) {
  PdfBuilder builder;
  Bitmap bitmap;
  test::FillColor(bitmap, 3, 3, false);
  builder.AddPage(100, 100);
  builder.AddImage(0, 0, 0, 0, bitmap, 0, 1, 0);
  builder.AddPage(100, 100);
  builder.AddImage(0, 0, 0, 0, bitmap, 0, 1, 0);
  const std::string resources = test::ObjectText(test::SaveToText(builder), 2);
  EXPECT_NE(resources.find("/XObject << /lm0 6 0 R\n/lm1 9 0 R\n>>"), std::string::npos)
      << resources;
}

TEST(PdfPage, AddPageWithBitmapFitsIntoMargins) {
  const struct {
    int paperWidth, paperHeight, margin, bitmapWidth, bitmapHeight;
    const char* mediaBox;
    const char* place;
  } cases[] = {
      {595, 842, 20, 100, 50, "[0 0 595 842 ]",
       "1. 0. 0. 1. 297.50 683.50 cm\n555.00 0. 0. 277.00 0. 0. cm"},
      {0, 842, 10, 30, 40, "[0 0 50 60 ]",
       "1. 0. 0. 1. 25.00 30.00 cm\n30.00 0. 0. 40.00 0. 0. cm"},
      {100, 100, 60, 30, 40, "[0 0 100 100 ]",
       "1. 0. 0. 1. 60.50 39.50 cm\n1.00 0. 0. 1.00 0. 0. cm"},
  };
  for (const auto& c : cases) {
    PdfBuilder builder;
    Bitmap bitmap;
    test::FillColor(bitmap, c.bitmapWidth, c.bitmapHeight, false);
    ImageParams params;
    params.PdfPaperWidth = c.paperWidth;
    params.PdfPaperHeight = c.paperHeight;
    params.PdfMargin = c.margin;
    params.PdfCompression = 0;
    ProgressRecord progress;
    EXPECT_EQ(builder.AddPageWithBitmap(bitmap, params, progress), 0);
    const std::string pdf = test::SaveToText(builder);
    EXPECT_NE(test::ObjectText(pdf, 5).find(c.mediaBox), std::string::npos) << c.mediaBox;
    EXPECT_NE(test::ObjectText(pdf, 4).find(c.place), std::string::npos)
        << test::ObjectText(pdf, 4);
  }
}

// The empty bitmap still leaves its new page at index 0; AddImage refuses it with invalid_argument
// and no second page appears.
TEST(PdfPage, EmptyBitmapIsRefusedButItsPageIsKept) {
  PdfBuilder builder;
  Bitmap empty;
  ImageParams params;
  ProgressRecord progress;
  EXPECT_EQ(builder.AddPageWithBitmap(empty, params, progress), 0);
  EXPECT_THROW(builder.AddImage(0, 0, 0, 0, empty, 0, 1, 0), std::invalid_argument);
  EXPECT_EQ(builder.PageCount(), 1);
}

// A cancel reaches every encoder through the builder's token: the image is
// not added and the cancel is not mistaken for an encoding failure.
TEST(PdfPage, CancelledTokenStopsEveryEncoder) {
  for (PixelFormat format : {PixelFormat::pf24RGB, PixelFormat::pf1g}) {
    for (uint8_t compression = 0; compression <= 5; ++compression) {
      PdfBuilder builder;
      builder.AddPage(100, 100);
      Bitmap bitmap;
      ASSERT_TRUE(bitmap.Allocate(64, 48, format));
      // Each row is filled with y × 5, so rows differ and every encoder has varied data to
      // process.
      for (int y = 0; y < 48; ++y) std::fill_n(bitmap.Row(y), bitmap.RowLength(), uint8_t(y * 5));
      CancelSource cancel;
      builder.SetCancelToken(cancel.Token());
      // The first call runs uncancelled and must succeed; after Cancel the identical call must
      // throw OperationCancelled.
      builder.AddImage(0, 0, 0, 0, bitmap, 0, 1, compression);
      cancel.Cancel();
      EXPECT_THROW(builder.AddImage(0, 0, 0, 0, bitmap, 0, 1, compression), OperationCancelled)
          << "compression " << int(compression) << " bilevel " << (format == PixelFormat::pf1g);
    }
  }
}

// An 8-bit gray image is embedded as RGB by repeating each gray byte three times.
TEST(PdfPage, OtherPixelFormatsAreEmbeddedAsColour) {
  PdfBuilder builder;
  builder.AddPage(100, 100);
  Bitmap gray;
  ASSERT_TRUE(gray.Allocate(3, 1, PixelFormat::pf8g));
  gray.Row(0)[0] = 0;
  gray.Row(0)[1] = 128;
  gray.Row(0)[2] = 255;
  builder.AddImage(0, 0, 0, 0, gray, 0, 1, 0);
  const std::string image = test::ObjectText(test::SaveToText(builder), 6);
  EXPECT_NE(image.find("/ColorSpace /DeviceRGB\n/BitsPerComponent 8\n/Width 3\n/Height 1\n>>"
                       "\nstream\n\x00\x00\x00\x80\x80\x80\xFF\xFF\xFF"),
            std::string::npos);
}

// Three pages of different widths alternate colour-with-alpha and bilevel images at 0, 45 and 90
// degrees and opacities 0.3, 0.6 and 0.9, each with its page number, with a temp directory set so
// earlier pages' content goes to the scratch file.
TEST(PdfPage, WrittenFilesPassQpdf) {
  test::TempDir dir;
  PdfBuilder builder;
  builder.SetTempDirectory(dir.Path());
  for (int page = 0; page < 3; ++page) {
    builder.AddPage(200 + page * 50, 300);
    Bitmap bitmap;
    if (page == 1) {
      test::FillOneBit(bitmap, 17, 9);
    } else {
      test::FillColor(bitmap, 17, 9, false);
      test::AddAlphaRamp(bitmap);
    }
    builder.AddImage(100, -1, 10, 10, bitmap, page * 45.0, 0.3 * (page + 1), 0);
    builder.AddText(std::to_string(page + 1), "Times-Roman", 100, 270, 18, 0, 0, 1, 0, 1, 0, 1);
  }
  test::SaveAndCheck(builder, dir.File("pages.pdf"));
}

}  // namespace
}  // namespace pictavo
