/*
 * Writes JPEGs whose stored pixels show one upright four-colour picture once turned by their EXIF
 * orientation tag. Each is converted onto a page sized to the image, and the test checks the page
 * size and the colour at each quadrant. Colours are read back from a rendering; where the renderer
 * is missing, the test skips after the layout checks. The second test shows that auto-orient is
 * off unless set, and that it is applied before the entry's own FrameAngle turn.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "convert/conversion_job.h"
#include "convert/page_setup.h"
#include "imagelist/image_list.h"
#include "support/convert_fixtures.h"
#include "support/loading_fixtures.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

// The upright picture: 64 x 32 points in four quadrants of distinct colours.
constexpr int kWidth = 64, kHeight = 32;
// Colours as 0xRRGGBB: red, a darker green, blue and white.
constexpr uint32_t kTopLeft = 0xFF0000, kTopRight = 0x00C000, kBottomLeft = 0x0000FF,
                   kBottomRight = 0xFFFFFF;

uint32_t UprightColour(int x, int y) {
  if (y < kHeight / 2) return x < kWidth / 2 ? kTopLeft : kTopRight;
  return x < kWidth / 2 ? kBottomLeft : kBottomRight;
}

// A JPEG that shows the upright picture once turned by its orientation tag.
void WriteStoredJpeg(const std::string& path, int orientation) {
  // Tags 5 to 8 swap the axes, so the stored image is 32 wide and 64 high for the picture to stand
  // 64 x 32 upright.
  const bool swapped = orientation >= 5;
  test::JpegOptions jpeg;
  jpeg.width = swapped ? kHeight : kWidth;
  jpeg.height = swapped ? kWidth : kHeight;
  jpeg.quality = 95;
  jpeg.exif = test::ExifWithOrientation(orientation);
  jpeg.sample = [orientation, w = jpeg.width, h = jpeg.height](int x, int y, int c) {
    int ux = 0, uy = 0;
    test::ExifUprightPosition(orientation, w, h, x, y, ux, uy);
    // Channel c of 0, 1 or 2 shifts by 16, 8 or 0 to pick red, green or blue. For example,
    // kTopRight with c = 1 gives 0xC0.
    return static_cast<uint8_t>(UprightColour(ux, uy) >> (16 - 8 * c));
  };
  test::WriteFileBytes(path, test::MakeJpeg(jpeg));
}

// Each of the three channels may differ by up to 40, to absorb JPEG coding and rendering.
bool Near(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 24; shift += 8) {
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) >
        40)
      return false;
  }
  return true;
}

ConversionSettings OwnSize(bool autoOrient) {
  ConversionSettings s;
  // The second-to-last page size entry; the page checks below expect it to take the image's own
  // size in points.
  s.Size = PageSizeEntryCount() - 2;
  s.Margin = 0;
  s.Cop = 0;
  s.AutoOrient = autoOrient;
  // Applied last, after Size and the other fields are set.
  ApplyPageSizeRule(s);
  return s;
}

TEST(AutoOrient, EveryOrientationTagGivesTheUprightPage) {
  test::TempDir dir;
  for (int orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE(orientation);
    const std::string source = dir.File("o" + std::to_string(orientation) + ".jpg");
    WriteStoredJpeg(source, orientation);
    const std::string out = dir.File("out.pdf");
    ConversionJob job({MakeImageListItem(source, 0, 1)}, OwnSize(true), out);
    job.SetDeterministicForTests(true);
    const ConversionResult result = job.Run();
    ASSERT_TRUE(result.Ok()) << result.Detail;
    const test::PdfLayout pdf = test::ReadPdfLayout(out);
    ASSERT_EQ(pdf.Pages.size(), 1u);
    EXPECT_EQ(pdf.Pages[0].Width, kWidth);
    EXPECT_EQ(pdf.Pages[0].Height, kHeight);
    const test::RenderedPage page = test::RenderPage(out, 1);
    // With no renderer, only the page size has been checked for this orientation.
    if (page.Width == 0) GTEST_SKIP() << "pdftoppm is not available";
    // Each point lies inside one quadrant (32 x 16), at least 4 points from its edges, so soft
    // JPEG edges do not matter.
    for (const auto& [x, y] : {std::pair{8, 4}, {56, 4}, {8, 28}, {56, 28}})
      EXPECT_TRUE(Near(page.At(x, y), UprightColour(x, y)))
          << x << "," << y << ": " << std::hex << page.At(x, y);
  }
}

TEST(AutoOrient, OffByDefaultAndBeforeTheEntrysOwnTurn) {
  test::TempDir dir;
  const std::string source = dir.File("turned.jpg");
  WriteStoredJpeg(source, 6);  // stored 32 x 64
  struct Case {
    const char* name;
    bool autoOrient;
    int angle;
    int pageWidth, pageHeight;
    int x, y;  // a point of the page
    uint32_t colour;
  };
  const Case cases[] = {
      // As stored: the upright top-left quadrant lies at the stored bottom left.
      {"as stored", false, 0, kHeight, kWidth, 8, 56, kTopLeft},
      // Upright, then a quarter turn counter-clockwise: top-left goes bottom-left.
      {"upright then turned", true, 90, kHeight, kWidth, 4, 56, kTopLeft},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageListItem entry = MakeImageListItem(source, 0, 1);
    // The entry's own turn is added on top of any it already has; with auto-orient, it acts on the
    // upright 64 x 32 picture.
    entry.FrameAngle += c.angle;
    const std::string out = dir.File("out.pdf");
    ConversionJob job({entry}, OwnSize(c.autoOrient), out);
    job.SetDeterministicForTests(true);
    ASSERT_TRUE(job.Run().Ok());
    const test::PdfLayout pdf = test::ReadPdfLayout(out);
    EXPECT_EQ(pdf.Pages.at(0).Width, c.pageWidth);
    EXPECT_EQ(pdf.Pages.at(0).Height, c.pageHeight);
    const test::RenderedPage page = test::RenderPage(out, 1);
    if (page.Width == 0) GTEST_SKIP() << "pdftoppm is not available";
    EXPECT_TRUE(Near(page.At(c.x, c.y), c.colour)) << std::hex << page.At(c.x, c.y);
  }
}

}  // namespace
}  // namespace pictavo
