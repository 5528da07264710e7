/*
 * Exercises PdfBuilder's text, text-box, polyline, ellipse and shape drawing by comparing the
 * exact bytes of a one-page content stream. Each test adds a page, draws on it, saves the whole
 * document to text, and Content cuts the stream data out of object 4, optionally also returning
 * the resource dictionary of object 2. The expected operators show the flip from top-down input
 * coordinates: text is placed at page height minus y minus font size, and polyline points at page
 * height minus y. Colours are packed with red in the low byte, so 0x0000FF yields "1.00 0.00
 * 0.00".
 */
#include <gtest/gtest.h>

#include <regex>

#include "pdf/pdf_builder.h"
#include "pdf/shape_outline.h"
#include "pdf_test_helpers.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

using namespace std::string_literals;

// Object 4 holds the first page's content stream; the +7 skips "stream\n" and the rfind drops the
// newline before "endstream", so only the stream data is returned.
std::string Content(PdfBuilder& builder, std::string* resources = nullptr) {
  const std::string pdf = test::SaveToText(builder);
  if (resources) *resources = test::ObjectText(pdf, 2);
  const std::string object = test::ObjectText(pdf, 4);
  const size_t start = object.find("stream\n") + 7;
  return object.substr(start, object.rfind("\nendstream") - start);
}

// With page height 842, y 814 and size 18 the origin lands at 842 - 814 - 18 = 10; angle 0 adds no
// rotation matrix, and opacity 1 selects the GSF255 and GSS255 states.
TEST(PdfText, PageNumberOperatorsAreByteExact) {
  PdfBuilder builder;
  builder.AddPage(595, 842);
  builder.AddText("1", "Times-Roman", 297, 814, 18, 0, 0, 1, 0, 1, 0, 1);
  EXPECT_EQ(Content(builder),
            "\nq\n1. 0. 0. 1. 297.00 10.00 cm\n0.00 0.00 0.00 rg\n/GSF255 gs\n0.00 0.00 0.00 RG"
            "\n/GSS255 gs\n1.00 w\nBT\n/F0 18.00 Tf\n0 Tr\n(1) Tj\nET\nQ");
}

// Angle 90 adds the cos/sin matrix "0 1 -1 0" after the translation to 100 - 20 - 12 = 68; fill
// opacity 0.5 gives level 127, stroke opacity 0.25 gives 63, render mode 2 appears as "2 Tr" and
// the last argument 0.5 becomes the line width.
TEST(PdfText, RotationColoursAndRenderMode) {
  PdfBuilder builder;
  builder.AddPage(200, 100);
  builder.AddText("x", "Helvetica", 10, 20, 12, 90, 0x0000FF, 0.5, 0xFF8000, 0.25, 2, 0.5);
  EXPECT_EQ(Content(builder),
            "\nq\n1. 0. 0. 1. 10.00 68.00 cm\n0.00 1.00 -1.00 0.00 0 0 cm\n1.00 0.00 0.00 rg"
            "\n/GSF127 gs\n0.00 0.50 1.00 RG\n/GSS63 gs\n0.50 w\nBT\n/F0 12.00 Tf\n2 Tr"
            "\n(x) Tj\nET\nQ");
}

// Parentheses and backslashes get backslash escapes, UTF-8 letters that WinAnsi has become single
// bytes, a character it lacks becomes '?', and tab and line feed are written as \t and \n.
TEST(PdfText, TextIsEscapedAndSetInWinAnsi) {
  const struct {
    std::string text;
    std::string operand;
  } cases[] = {
      {"(a)\\b", "(\\(a\\)\\\\b)"},
      {"caf\xC3\xA9 \xE2\x82\xAC", "(caf\xE9 \x80)"},
      {"\xE4\xB8\xAD", "(?)"},
      {"tab\tnl\n", "(tab\\tnl\\n)"},
  };
  for (const auto& c : cases) {
    PdfBuilder builder;
    builder.AddPage(100, 100);
    builder.AddText(c.text, "Courier", 0, 0, 10, 0, 0, 1, 0, 1, 0, 1);
    EXPECT_NE(Content(builder).find("\n" + c.operand + " Tj\n"), std::string::npos) << c.text;
  }
}

// Only exact standard names add an entry; differently cased or unmatched names get index 0 without
// growing the list. The resource dictionary then declares each registered font as a Type1 font
// with WinAnsiEncoding under /F followed by its index.
TEST(PdfText, FontsAreRegisteredOnceInOrder) {
  PdfBuilder builder;
  builder.AddPage(100, 100);
  const struct {
    const char* name;
    int index;
  } calls[] = {{"Times-Roman", 0}, {"Times-Roman", 0},    {"Helvetica", 1},   {"times-roman", 0},
               {"Arial", 0},       {"helvetica-bold", 0}, {"ZapfDingbats", 2}};
  for (const auto& call : calls) EXPECT_EQ(builder.FontIndex(call.name), call.index) << call.name;
  EXPECT_EQ(builder.Fonts(),
            (std::vector<std::string>{"Times-Roman", "Helvetica", "ZapfDingbats"}));
  std::string resources;
  Content(builder, &resources);
  EXPECT_NE(resources.find("/Font << /F0 << /Type /Font\n/Subtype /Type1\n/BaseFont /Times-Roman\n"
                           "/Encoding /WinAnsiEncoding\n>>\n/F1 << /Type /Font\n/Subtype /Type1\n"
                           "/BaseFont /Helvetica\n/Encoding /WinAnsiEncoding\n>>\n/F2 "),
            std::string::npos)
      << resources;
}

// Asking for any index when the list is empty registers Times-Roman, so /F0 always names a real
// font.
TEST(PdfText, UnknownFontFirstStillHasAnF0) {
  PdfBuilder builder;
  builder.AddPage(100, 100);
  EXPECT_EQ(builder.FontIndex("Comic Sans"), 0);
  EXPECT_EQ(builder.Fonts(), std::vector<std::string>{"Times-Roman"});
}

TEST(PdfText, FontObjectsMapToStandardFonts) {
  const struct {
    const char* face;
    bool bold, italic;
    const char* font;
  } cases[] = {
      {"Courier New", false, true, "Courier-Oblique"},
      {"Arial", true, false, "Helvetica-Bold"},
      {"Times New Roman", true, true, "Times-BoldItalic"},
      {"Times New Roman", false, false, "Times-Roman"},
      {"Symbol", true, true, "Symbol"},
      {"courier", true, true, "Courier-BoldOblique"},
      {"Arial", false, true, "Helvetica-Oblique"},
      {"Wingdings", false, false, "Helvetica"},
  };
  for (const auto& c : cases) {
    PdfBuilder builder;
    builder.AddPage(100, 100);
    PdfFont font{c.face, c.bold, c.italic, 0x00FF00};
    builder.AddTextWithFont("t", font, 1, 2, 10, 0, 0.5);
    EXPECT_EQ(builder.Fonts(), std::vector<std::string>{c.font}) << c.face;
    EXPECT_EQ(Content(builder),
              "\nq\n1. 0. 0. 1. 1.00 88.00 cm\n0.00 1.00 0.00 rg\n/GSF127 gs\n0.00 1.00 0.00 RG"
              "\n/GSS127 gs\n1.00 w\nBT\n/F0 10.00 Tf\n0 Tr\n(t) Tj\nET\nQ");
  }
}

// Lines set by a text box: (top-down line top, text).
std::vector<std::pair<double, std::string>> BoxLines(const std::string& content, double size,
                                                     double pageHeight) {
  // Each match pairs a translation's y with the next Tj string, lazily skipping the lines between,
  // then undoes the text flip; on a 200-point page at size 10, a translation y of 190 gives line
  // top 200 - 190 - 10 = 0.
  std::vector<std::pair<double, std::string>> lines;
  std::regex pattern("1\\. 0\\. 0\\. 1\\. [-0-9.]+ ([-0-9.]+) cm\n(?:[^\n]*\n)*?\\((.*)\\) Tj");
  for (std::sregex_iterator it(content.begin(), content.end(), pattern), end; it != end; ++it) {
    lines.emplace_back(pageHeight - std::stod((*it)[1]) - size, (*it)[2]);
  }
  return lines;
}

// A box 60 wide holds ten 6-point characters, so "aaa bbb ccc" (eleven) breaks after "aaa bbb". A
// lone line feed leaves the first line undrawn and puts both words on the second; a bottom of 20
// keeps only the first line and a bottom of 10 keeps none, while turned text is drawn whatever the
// bottom.
TEST(PdfText, TextBoxWrapsWords) {
  // Courier at 10 points: 6 points a character, lines 11.5 points apart.
  using Lines = std::vector<std::pair<double, std::string>>;
  const struct {
    const char* what;
    std::string text;
    Rect box;
    double angle;
    Lines lines;
  } cases[] = {
      {"wraps between words", "aaa bbb ccc", {0, 0, 60, 100}, 0, {{0, "aaa bbb"}, {11.5, "ccc"}}},
      {"fits on one line", "aaa bbb", {0, 0, 60, 100}, 0, {{0, "aaa bbb"}}},
      {"long word is broken",
       "abcdefghijklmnop",
       {0, 0, 60, 100},
       0,
       {{0, "abcdefghi"}, {11.5, "jklmnop"}}},
      {"line feed ends the line before its word", "ab\ncd", {0, 0, 60, 100}, 0, {{11.5, "ab cd"}}},
      {"CR LF breaks after the word", "ab\r\ncd", {0, 0, 60, 100}, 0, {{0, "ab"}, {11.5, "cd"}}},
      {"bottom stops the text", "aaa bbb ccc", {0, 0, 60, 20}, 0, {{0, "aaa bbb"}}},
      {"first line too high draws nothing", "aaa", {0, 0, 60, 10}, 0, {}},
      {"turned text ignores the bottom",
       "aaa bbb ccc",
       {0, 0, 60, 10},
       30,
       {{0, "aaa bbb"}, {11.5, "ccc"}}},
      {"box offset", "aaa bbb ccc", {20, 5, 80, 100}, 0, {{5, "aaa bbb"}, {16.5, "ccc"}}},
      {"empty text", "", {0, 0, 60, 100}, 0, {}},
  };
  for (const auto& c : cases) {
    PdfBuilder builder;
    builder.AddPage(200, 200);
    builder.AddTextBox(c.box, c.text, 10, PdfFont{"Courier New", false, false, 0}, c.angle, 1);
    const std::string content = Content(builder);
    // BoxLines reads positions only from unturned output, so turned cases just check that each
    // line's string appears.
    if (c.angle == 0) {
      EXPECT_EQ(BoxLines(content, 10, 200), c.lines) << c.what << "\n" << content;
    } else {
      for (const auto& line : c.lines) {
        EXPECT_NE(content.find("(" + line.second + ") Tj"), std::string::npos) << c.what;
      }
    }
    // The offset box must start its lines at x 20, which BoxLines does not capture.
    if (c.box.left == 20) {
      EXPECT_NE(content.find("1. 0. 0. 1. 20.00 "), std::string::npos);
    }
  }
}

// Arguments after the points are stroke colour, width, stroke opacity, line cap, filled flag, fill
// colour and fill opacity. A filled path closes with "h" and paints with "B"; an open path or one
// without a fill colour only strokes with "S". A missing stroke colour or zero width still writes
// the operators but strokes through the zero-opacity state GSS0.
TEST(PdfDrawing, PolylineOperators) {
  const std::vector<PdfPoint> points{{10, 20}, {30, 40}, {50, 20}};
  const struct {
    const char* what;
    uint32_t stroke;
    double width;
    bool filled;
    uint32_t fill;
    const char* text;
  } cases[] = {
      {"filled polygon", 0x0000FF, 2, true, 0x00FF00,
       "\nq\n1.00 0.00 0.00 RG\n/GSS255 gs\n2.00 w\n10.00 80.00 m 30.00 60.00 l 50.00 80.00 l "
       "\n1 J\n0.00 1.00 0.00 rg\n/GSF127 gs\nh\nB\nQ"},
      {"open polyline", 0x0000FF, 2, false, 0x00FF00,
       "\nq\n1.00 0.00 0.00 RG\n/GSS255 gs\n2.00 w\n10.00 80.00 m 30.00 60.00 l 50.00 80.00 l "
       "\n1 J\nS\nQ"},
      {"no fill colour means not filled", 0x0000FF, 2, true, kPdfNoColor,
       "\nq\n1.00 0.00 0.00 RG\n/GSS255 gs\n2.00 w\n10.00 80.00 m 30.00 60.00 l 50.00 80.00 l "
       "\n1 J\nS\nQ"},
      {"no stroke colour is invisible", kPdfNoColor, 2, false, 0,
       "\nq\n1.00 1.00 1.00 RG\n/GSS0 gs\n2.00 w\n10.00 80.00 m 30.00 60.00 l 50.00 80.00 l "
       "\n1 J\nS\nQ"},
      {"zero width is invisible", 0, 0, false, 0,
       "\nq\n0.00 0.00 0.00 RG\n/GSS0 gs\n0.00 w\n10.00 80.00 m 30.00 60.00 l 50.00 80.00 l "
       "\n1 J\nS\nQ"},
  };
  for (const auto& c : cases) {
    PdfBuilder builder;
    builder.AddPage(100, 100);
    builder.AddPolyline(points, c.stroke, c.width, 1, 1, c.filled, c.fill, 0.5);
    EXPECT_EQ(Content(builder), c.text) << c.what;
  }
}

// Only the first count points are used, so the third point is never written; on a 100-point page
// (1,2) becomes "1.00 98.00". An empty point list is refused with invalid_argument.
TEST(PdfDrawing, IntegerPolylineUsesTheFirstCountPoints) {
  PdfBuilder builder;
  builder.AddPage(100, 100);
  const PdfIntPoint points[] = {{1, 2}, {3, 4}, {99, 99}};
  builder.AddPolyline(points, 2, 0, 1, 1, 0, false, 0, 1);
  EXPECT_NE(Content(builder).find("\n1.00 98.00 m 3.00 96.00 l \n0 J\nS"), std::string::npos);
  PdfBuilder empty;
  empty.AddPage(10, 10);
  EXPECT_THROW(empty.AddPolyline(std::vector<PdfPoint>{}, 0, 1, 1, 0, false, 0, 1),
               std::invalid_argument);
}

TEST(PdfDrawing, SystemColoursResolve) {
  PdfBuilder builder;
  builder.AddPage(100, 100);
  // 0x80000005 is the window background: white by default.
  builder.AddPolyline(std::vector<PdfPoint>{{0, 0}}, 0x80000005, 1, 1, 0, false, 0, 1);
  // The resolved RGB value, not the raw packed number, reaches the RG operator.
  EXPECT_NE(Content(builder).find("\n1.00 1.00 1.00 RG\n"), std::string::npos);
}

// The box from (10,20) to (50,40) has centre (30,30), which flips to y 70 on a 100-point page, and
// radii 20 and 10; the four curves start at the leftmost point and their control points sit about
// 0.552 of a radius out, e.g. 70 + 5.52 = 75.52 and 30 - 11.05 = 18.95.
const char kEllipse[] =
    "\nq\n0.00 0.00 0.00 RG\n/GSS255 gs\n1.00 w\n10.00 70.00 m"
    "\n10.00 75.52 18.95 80.00 30.00 80.00 c\n41.05 80.00 50.00 75.52 50.00 70.00 c"
    "\n50.00 64.48 41.05 60.00 30.00 60.00 c\n18.95 60.00 10.00 64.48 10.00 70.00 c";

// An unfilled ellipse ends with "S"; a filled one adds its fill colour (0xFF0000 is blue, since
// red is the low byte), the 0.25 state GSF63 and "B".
TEST(PdfDrawing, EllipseIsFourCurves) {
  PdfBuilder builder;
  builder.AddPage(100, 100);
  builder.AddEllipse(0, false, 10, 20, 50, 40, 1, 1, 0, 1);
  EXPECT_EQ(Content(builder), kEllipse + "\nS\nQ"s);

  PdfBuilder filled;
  filled.AddPage(100, 100);
  filled.AddEllipse(0, true, 10, 20, 50, 40, 1, 1, 0xFF0000, 0.25);
  EXPECT_EQ(Content(filled), kEllipse + "\n0.00 0.00 1.00 rg\n/GSF63 gs\nB\nQ"s);

  // Shape kind 0 draws the same ellipse.
  PdfBuilder shape;
  shape.AddPage(100, 100);
  EXPECT_TRUE(shape.AddShape(0, 0, 10, 20, 50, 40, 0, 1, 1, false, 0, 1));
  EXPECT_EQ(Content(shape), kEllipse + "\nS\nQ"s);
}

// The box is given as left, top, width and height, so every point must lie within x 10..50 and y
// 20..50, and each outline repeats its first point at the end. The expected counts show that the
// extra argument changes the point count for kinds 6 and 7 but not for kinds 2 and 8.
TEST(PdfDrawing, ShapesAreClosedOutlinesInsideTheirBox) {
  const struct {
    uint8_t kind;
    int32_t extra;
    size_t points;  // including the closing point
  } cases[] = {{1, 0, 5}, {2, 0, 37},  {2, 5, 37}, {3, 0, 4},  {4, 0, 4}, {5, 0, 5},
               {6, 0, 7}, {6, 12, 13}, {7, 0, 11}, {7, 8, 17}, {8, 0, 8}, {8, 100, 8}};
  for (const auto& c : cases) {
    const auto outline = GenerateShapeOutline(c.kind, c.extra, 10, 20, 40, 30, 1000);
    EXPECT_EQ(outline.size(), c.points) << int(c.kind) << "/" << c.extra;
    EXPECT_EQ(outline.front().x, outline.back().x);
    EXPECT_EQ(outline.front().y, outline.back().y);
    for (const auto& p : outline) {
      EXPECT_TRUE(p.x >= 10 && p.x <= 50 && p.y >= 20 && p.y <= 50)
          << int(c.kind) << ": " << p.x << "," << p.y;
    }
  }
  EXPECT_EQ(GenerateShapeOutline(1, 0, 0, 0, 4, 2, 1000),
            (std::vector<PdfIntPoint>{{0, 0}, {4, 0}, {4, 2}, {0, 2}, {0, 0}}));
}

// Kinds past 8 and out-of-range extras for kinds 2, 6 and 7 return false and leave the page
// content empty. The kind-1 rectangle shows fractional box edges rounded to whole points: right
// 60.4 gives 60, and bottom 40.6 gives 41, which flips to 100 - 41 = 59.
TEST(PdfDrawing, AddShapeReportsFailures) {
  const struct {
    uint8_t kind;
    int32_t extra;
    bool ok;
  } cases[] = {{1, 0, true},    {9, 0, false},    {255, 0, false}, {6, 2, false},
               {6, 101, false}, {7, 1000, false}, {2, -1, false},  {8, 0, true}};
  for (const auto& c : cases) {
    PdfBuilder builder;
    builder.AddPage(100, 100);
    EXPECT_EQ(builder.AddShape(c.kind, c.extra, 10, 10, 60.4, 40.6, 0, 1, 1, true, 0xFF, 1), c.ok)
        << int(c.kind) << "/" << c.extra;
    const std::string content = Content(builder);
    EXPECT_EQ(content.empty(), !c.ok);
    if (c.kind == 1) {
      EXPECT_NE(content.find("\n10.00 90.00 m 60.00 90.00 l 60.00 59.00 l 10.00 59.00 l "
                             "10.00 90.00 l \n0 J\n1.00 0.00 0.00 rg\n/GSF255 gs\nh\nB\nQ"),
                std::string::npos)
          << content;
    }
  }
}

TEST(PdfDrawing, DrawingFilesPassQpdf) {
  test::TempDir dir;
  PdfBuilder builder;
  // Points the builder's scratch files at the test's temporary directory.
  builder.SetTempDirectory(dir.Path());
  builder.AddPage(300, 300);
  // Each kind from 0 to 8 gets its own 25-point-wide column and even kinds are filled, so one file
  // carries every outline.
  for (uint8_t kind = 0; kind <= 8; ++kind) {
    EXPECT_TRUE(builder.AddShape(kind, 0, 10 + kind * 30, 10, 35 + kind * 30, 50, 0xFF, 1, 1,
                                 kind % 2 == 0, 0xFF00, 0.5));
  }
  builder.AddTextBox(Rect{10, 100, 200, 290},
                     "Some words that wrap (and escape\\) \xC3\xA9\r\n"
                     "second paragraph",
                     12, PdfFont{"Arial", true, false, 0x123456}, 0, 0.8);
  builder.AddPolyline(std::vector<PdfPoint>{{1, 1}, {299, 299}}, 0, 0.5, 1, 2, false, 0, 1);
  // The saved file also covers escaped parentheses, a WinAnsi byte and a CR LF break inside the
  // text box.
  test::SaveAndCheck(builder, dir.File("drawing.pdf"));
}

}  // namespace
}  // namespace pictavo
