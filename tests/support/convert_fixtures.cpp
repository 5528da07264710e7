/*
 * Writes small image fixtures with libpng, libjpeg and libtiff, and reads PDFs back into a
 * PdfLayout of pages, image dictionaries, image placements and text placements. ReadPdfLayout
 * takes each object's offset from the classic cross-reference table, follows trailer, catalog and
 * page tree by regex, and recognises drawing operators only in the exact sequences the patterns
 * spell out. RenderPage rasterises one page with pdftoppm and returns raw RGB bytes that
 * RenderedPage::At reads pixel by pixel. Writers throw std::runtime_error when a file cannot be
 * created, and the parser throws when a structure it needs is absent.
 */
#include "support/convert_fixtures.h"

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <regex>
#include <stdexcept>

#include "support/test_support.h"

namespace pictavo::test {

namespace {

// Lets FilePtr close the file on every exit path, including the throw after libpng's error jump.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

FilePtr OpenForWriting(const std::string& path) {
  FilePtr file(std::fopen(path.c_str(), "wb"));
  if (!file) throw std::runtime_error("cannot create " + path);
  return file;
}

}  // namespace

void WritePng(const std::string& path, int width, int height, PngKind kind, uint32_t rgb,
              uint8_t alpha) {
  FilePtr file = OpenForWriting(path);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by longjmp back here; the structs are destroyed before throwing, and
  // unwinding then closes the file through FilePtr.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("cannot write " + path);
  }
  png_init_io(png, file.get());
  int colorType = PNG_COLOR_TYPE_RGB, depth = 8, channels = 3;
  switch (kind) {
    case PngKind::Bilevel:
    case PngKind::BilevelKeyed:
      colorType = PNG_COLOR_TYPE_GRAY;
      depth = 1;
      channels = 1;
      break;
    case PngKind::Rgb:
      break;
    case PngKind::Rgba:
      colorType = PNG_COLOR_TYPE_RGB_ALPHA;
      channels = 4;
      break;
    case PngKind::GrayAlpha:
      colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
      channels = 2;
      break;
  }
  png_set_IHDR(png, info, width, height, depth, colorType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Keys gray value 1, which is white at depth 1, as transparent.
  if (kind == PngKind::BilevelKeyed) {
    png_color_16 white{};
    white.gray = 1;
    png_set_tRNS(png, info, nullptr, 0, &white);
  }
  png_write_info(png, info);
  // rgb is packed as 0xRRGGBB; GrayAlpha uses the green byte as its gray level.
  const uint8_t r = rgb >> 16, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  // Zero-filled, so 1-bit rows, which use only the first (width+7)/8 bytes, stay black; the same
  // row is written for every line, giving a uniform image.
  std::vector<uint8_t> row(static_cast<size_t>(width) * channels + 1, 0);
  for (int x = 0; x < width; ++x) {
    uint8_t* p = row.data() + static_cast<size_t>(x) * channels;
    switch (kind) {
      case PngKind::Bilevel:
      case PngKind::BilevelKeyed:
        break;  // all zero: black
      case PngKind::Rgb:
        p[0] = r;
        p[1] = g;
        p[2] = b;
        break;
      case PngKind::Rgba:
        p[0] = r;
        p[1] = g;
        p[2] = b;
        p[3] = alpha;
        break;
      case PngKind::GrayAlpha:
        p[0] = g;
        p[1] = alpha;
        break;
    }
  }
  for (int y = 0; y < height; ++y) png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
}

void WriteJpeg(const std::string& path, int width, int height, int quality) {
  FilePtr file = OpenForWriting(path);
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, file.get());
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  // TRUE limits the quantisation tables to baseline values.
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Dividing by width rather than width-1 keeps the gradients below 255 at the last column,
      // e.g. width 10 gives 229 at x=9; blue adds an XOR texture in 128..159.
      row[x * 3] = static_cast<uint8_t>(x * 255 / width);
      row[x * 3 + 1] = static_cast<uint8_t>(y * 255 / height);
      row[x * 3 + 2] = static_cast<uint8_t>(128 + ((x ^ y) & 31));
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
}

void WriteTiffPages(const std::string& path, const std::vector<std::pair<int, int>>& sizes) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (!tiff) throw std::runtime_error("cannot create " + path);
  for (size_t page = 0; page < sizes.size(); ++page) {
    const auto [width, height] = sizes[page];
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
    // Each directory is one page numbered from 0 out of sizes.size(), stored as a single strip
    // holding all rows.
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(tiff, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(page),
                 static_cast<uint16_t>(sizes.size()));
    // Each page is flat gray at 40 times its index, modulo 256: page 0 is 0, page 2 is 80.
    std::vector<uint8_t> row(static_cast<size_t>(width), static_cast<uint8_t>(40 * page));
    for (int y = 0; y < height; ++y) TIFFWriteScanline(tiff, row.data(), y, 0);
    // Closes the current directory so the next iteration's fields start a new page.
    TIFFWriteDirectory(tiff);
  }
  TIFFClose(tiff);
}

namespace {

struct PdfObjects {
  std::string bytes;
  std::map<int, size_t> offsets;

  // Text from the object's offset up to its stream marker or its endobj, whichever comes first,
  // i.e. the header and dictionary.
  std::string Dict(int number) const {
    const size_t start = offsets.at(number);
    const size_t stream = bytes.find("\nstream\n", start);
    const size_t end = bytes.find("endobj", start);
    return bytes.substr(start, std::min(stream, end) - start);
  }
  // Copies exactly /Length bytes after the 8-character stream marker; a Length given as an
  // indirect reference does not match the pattern and throws.
  std::string StreamData(int number) const {
    const size_t start = offsets.at(number);
    const size_t stream = bytes.find("\nstream\n", start);
    std::smatch m;
    const std::string dict = Dict(number);
    if (!std::regex_search(dict, m, std::regex(R"(/Length (\d+))")))
      throw std::runtime_error("stream without length");
    return bytes.substr(stream + 8, std::stoul(m[1]));
  }
};

int Ref(const std::string& text, const std::string& key) {
  std::smatch m;
  if (!std::regex_search(text, m, std::regex(key + R"(\s+(\d+) 0 R)")))
    throw std::runtime_error("no " + key);
  return std::stoi(m[1]);
}

// Returns 0 when the key is absent, so a missing image field reads as zero instead of failing.
int IntValue(const std::string& text, const std::string& key) {
  std::smatch m;
  if (!std::regex_search(text, m, std::regex(key + R"(\s+(\d+))"))) return 0;
  return std::stoi(m[1]);
}

}  // namespace

PdfLayout ReadPdfLayout(const std::string& path) {
  const std::vector<uint8_t> raw = ReadFileBytes(path);
  PdfObjects pdf;
  pdf.bytes.assign(raw.begin(), raw.end());
  const size_t startxref = pdf.bytes.rfind("startxref\n");
  if (startxref == std::string::npos) throw std::runtime_error("no startxref");
  // Skips the 10 characters of "startxref" plus newline and requires the table to begin exactly at
  // the offset read.
  const size_t xref = std::stoul(pdf.bytes.substr(startxref + 10));
  if (pdf.bytes.compare(xref, 5, "xref\n") != 0) throw std::runtime_error("bad xref offset");
  size_t at = pdf.bytes.find('\n', xref + 5) + 1;  // after "0 N"
  // Only one subsection starting at object 0 is read; the count is the number after "0 ".
  const int count = std::stoi(pdf.bytes.substr(pdf.bytes.find(' ', xref + 5) + 1));
  // Entries are 20 bytes each with a 10-digit offset first; entry 0 is the free-list head, so
  // objects 1 to count-1 get offsets.
  at += 20;  // the free entry
  for (int n = 1; n < count; ++n, at += 20) pdf.offsets[n] = std::stoul(pdf.bytes.substr(at, 10));

  PdfLayout layout;
  const std::string trailer = pdf.bytes.substr(pdf.bytes.find("trailer", xref));
  const std::string catalog = pdf.Dict(Ref(trailer, "/Root"));
  layout.Info = pdf.Dict(Ref(trailer, "/Info"));
  const std::string pages = pdf.Dict(Ref(catalog, "/Pages"));

  // Image streams by resource name, from the shared resources.
  const std::string resources = pdf.Dict(2);
  // Object 2 is read as the shared resources dictionary, and only resource names of lm followed by
  // digits are collected as images.
  const std::regex xobject(R"(/(lm\d+) (\d+) 0 R)");
  for (std::sregex_iterator it(resources.begin(), resources.end(), xobject), end; it != end; ++it) {
    const std::string dict = pdf.Dict(std::stoi((*it)[2]));
    PdfImage image;
    image.Width = IntValue(dict, "/Width");
    image.Height = IntValue(dict, "/Height");
    image.BitsPerComponent = IntValue(dict, "/BitsPerComponent");
    std::smatch m;
    // When the filter is an array, only its first name is kept.
    if (std::regex_search(dict, m, std::regex(R"(/Filter\s*\[?\s*/(\w+))"))) image.Filter = m[1];
    if (std::regex_search(dict, m, std::regex(R"(/ColorSpace\s*/(\w+))"))) image.ColorSpace = m[1];
    image.HasSMask = dict.find("/SMask") != std::string::npos;
    layout.Images[(*it)[1]] = image;
  }

  std::smatch kids;
  if (!std::regex_search(pages, kids, std::regex(R"(/Kids\s*\[([^\]]*)\])")))
    throw std::runtime_error("no Kids");
  const std::string kidList = kids[1];
  const std::regex ref(R"((\d+) 0 R)");
  for (std::sregex_iterator it(kidList.begin(), kidList.end(), ref), end; it != end; ++it) {
    const std::string dict = pdf.Dict(std::stoi((*it)[1]));
    PdfPage page;
    std::smatch m;
    // Only MediaBoxes with origin 0 0 match; their integer width and height become the page size.
    if (!std::regex_search(dict, m, std::regex(R"(/MediaBox\s*\[\s*0\s+0\s+(\d+)\s+(\d+))")))
      throw std::runtime_error("no MediaBox");
    page.Width = std::stoi(m[1]);
    page.Height = std::stoi(m[2]);
    const std::string content = pdf.StreamData(Ref(dict, "/Contents"));
    const std::regex image(
        R"(\nq\n1\. 0\. 0\. 1\. (-?[\d.]+) (-?[\d.]+) cm\n([\d.]+) 0\. 0\. ([\d.]+) 0\. 0\. cm\n1\. 0\. 0\. 1\. -0\.50 -0\.50 cm\n/\w+ gs\n/(\w+) Do\nQ)");
    for (std::sregex_iterator im(content.begin(), content.end(), image), e; im != e; ++im) {
      PdfImagePlacement placement;
      placement.Width = std::stod((*im)[3]);
      placement.Height = std::stod((*im)[4]);
      placement.X = std::stod((*im)[1]) - placement.Width / 2;
      // Converts the centre to a top-left corner measured from the page top; page height 300,
      // centre y 250 and height 20 give Y = 300 - 260 = 40.
      placement.Y = page.Height - (std::stod((*im)[2]) + placement.Height / 2);
      placement.Name = (*im)[5];
      page.Images.push_back(placement);
    }
    const std::regex text(
        R"(\nq\n1\. 0\. 0\. 1\. (-?[\d.]+) (-?[\d.]+) cm\n[^BQ]*BT\n/(F\d+) ([\d.]+) Tf\n\d+ Tr\n\((.*)\) Tj\nET\nQ)");
    for (std::sregex_iterator tx(content.begin(), content.end(), text), e; tx != e; ++tx) {
      PdfTextPlacement placement;
      placement.X = std::stod((*tx)[1]);
      placement.Y = std::stod((*tx)[2]);
      placement.Font = (*tx)[3];
      placement.Size = std::stod((*tx)[4]);
      placement.Text = (*tx)[5];
      page.Texts.push_back(placement);
    }
    layout.Pages.push_back(page);
  }
  return layout;
}

uint32_t RenderedPage::At(int x, int y) const {
  // Three bytes a pixel in rows without padding, as the P6 data with maxval 255 is read below; the
  // result is 0xRRGGBB.
  const size_t i = (static_cast<size_t>(y) * Width + x) * 3;
  return static_cast<uint32_t>(Rgb[i]) << 16 | static_cast<uint32_t>(Rgb[i + 1]) << 8 | Rgb[i + 2];
}

RenderedPage RenderPage(const std::string& pdfPath, int pageNumber) {
  RenderedPage page;
  // An empty page with Width 0 comes back when pdftoppm is missing, fails or writes something
  // other than P6.
  if (!ToolAvailable("pdftoppm")) return page;
  const std::string out = pdfPath + ".page";
  const std::string number = std::to_string(pageNumber);
  // At 72 dpi one pixel is one PDF point, and -singlefile makes pdftoppm write to out plus .ppm
  // with no page suffix.
  const CommandResult run = RunCommand("pdftoppm -r 72 -singlefile -f " + number + " -l " + number +
                                       " " + ShellQuote(pdfPath) + " " + ShellQuote(out));
  if (run.exitCode != 0) return page;
  const std::vector<uint8_t> ppm = ReadFileBytes(out + ".ppm");
  std::remove((out + ".ppm").c_str());
  // P6\n<w> <h>\n255\n<data>
  size_t at = 0;
  auto token = [&] {
    while (at < ppm.size() && std::isspace(ppm[at])) ++at;
    std::string t;
    while (at < ppm.size() && !std::isspace(ppm[at])) t += static_cast<char>(ppm[at++]);
    return t;
  };
  if (token() != "P6") return page;
  const int width = std::stoi(token());
  const int height = std::stoi(token());
  // Skips the maxval token and the one whitespace byte that ends the header, leaving at on the
  // first data byte.
  token();
  ++at;
  page.Width = width;
  page.Height = height;
  page.Rgb.assign(ppm.begin() + static_cast<std::ptrdiff_t>(at), ppm.end());
  return page;
}

}  // namespace pictavo::test
