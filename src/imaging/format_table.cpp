/*
 * Holds the static table of every format the program knows: its description, extension list, read
 * and write flags, registry visibility, the frames, isolated and recognition flags, and the
 * factory for its reader. The registry and content detection both walk this array in order. Row
 * order therefore decides which format wins an extension lookup and the order in which
 * self-recognising readers are tried. Lookups by id or by type code scan the array and return the
 * row with that id, each id appearing in one row only.
 */
#include "imaging/format_table.h"

#include <iterator>

namespace pictavo {
namespace {

using R = RegistryRow;

// Registry order is the order the extension lookup walks.
const FormatDescriptor kFormats[] = {
    // id, description, extensions, read, write, row, frames, isolated, recognizes, reader
    {FormatId::Tiff, "TIFF Image", "TIFF;TIF;FAX;G3N;G3F;XIF", true, true, R::Always, true, false,
     false, MakeTiffReader},
    {FormatId::Gif, "GIF Image", "GIF", true, true, R::Always, true, false, false, MakeGifReader},
    {FormatId::Jpeg, "JPEG Image", "JPEG;JPG;JPE;JIF;JFIF", true, true, R::Always, false, false,
     false, MakeJpegReader},
    {FormatId::Pcx, "PaintBrush", "PCX", true, true, R::Always, false, false, false, MakePcxReader},
    {FormatId::Bmp, "Windows Bitmap", "BMP;DIB;RLE", true, true, R::Always, false, false, false,
     MakeBmpReader},
    {FormatId::RawBitmap, "Raw Bitmap", "", true, true, R::Always, false, false, false, nullptr},
    {FormatId::Icon, "Windows Icon", "ICO", true, true, R::Always, true, false, false,
     MakeIconReader},
    {FormatId::Cursor, "Windows Cursor", "CUR", true, false, R::Always, false, false, false,
     MakeCursorReader},
    {FormatId::Png, "Portable Network Graphics", "PNG", true, true, R::Always, false, false, false,
     MakePngReader},
    {FormatId::Dicom, "DICOM Medical Image", "DICOM;DCM;DIC;V2", true, true, R::Always, true, false,
     false, MakeDicomReader},
    {FormatId::Wmf, "Windows Metafile", "WMF", true, false, R::Always, false, true, false,
     MakeWmfReader},
    {FormatId::Emf, "Enhanced Metafile", "EMF", true, false, R::Always, false, true, false,
     MakeEmfReader},
    {FormatId::Tga, "Targa Image", "TARGA;TGA;VDA;ICB;VST;PIX", true, true, R::Always, false, false,
     false, MakeTgaReader},
    {FormatId::Pnm, "Portable Pixmap", "PXM;PPM;PGM;PBM;PNM", true, true, R::Always, false, false,
     false, MakePnmReader},
    {FormatId::Wbmp, "Wireless Bitmap", "WBMP", true, true, R::Always, false, false, false,
     MakeWbmpReader},
    {FormatId::Jp2, "JPEG2000", "JP2", true, true, R::Always, false, false, false, MakeJp2Reader},
    {FormatId::J2k, "JPEG2000 Code Stream", "J2K;JPC;J2C", true, true, R::Always, false, false,
     false, MakeJ2kReader},
    {FormatId::PostScript, "PostScript", "PS;EPS", false, true, R::Always, false, false, false,
     nullptr},
    {FormatId::Pdf, "Adobe PDF", "PDF", false, true, R::Always, false, false, false, nullptr},
    {FormatId::Dcx, "Multipage PCX", "DCX", true, true, R::Always, true, false, false,
     MakeDcxReader},
    {FormatId::CameraRaw, "Camera Raw Image",
     "*.CRW;*.CR2;*.CR3;*.DNG;*.NEF;*.RAW;*.RAF;*.X3F;*.ORF;*.SRF;*.MRW;*.DCR;*.BAY;*.PEF;*.SR2;"
     "*.ARW;*.KDC;*.MEF;*.3FR;*.K25;*.ERF;*.CAM;*.CS1;*.DC2;*.DCS;*.FFF;*.MDC;*.MOS;*.NRW;*.PTX;"
     "*.PXN;*.RDC;*.RW2;*.RWL;*.IIQ;*.SRW",
     true, false, R::Always, false, false, true, MakeCameraRawReader},
    {FormatId::Psd, "Photoshop PSD", "PSD;PSB", true, true, R::Always, false, false, false,
     MakePsdReader},
    {FormatId::JpegXr, "Microsoft HD Photo", "WDP;HDP;JXR", true, true, R::WhenReaderBuiltIn, true,
     true, false, MakeJpegXrReader},
    {FormatId::Svg, "Scalable Vector Graphics", "SVG", false, true, R::Always, false, false, false,
     nullptr},
    {FormatId::Dds, "DirectDraw Surface", "DDS", true, true, R::WhenReaderBuiltIn, true, false,
     true, MakeDdsReader},
    {FormatId::Heif, "High Efficiency Image File", "HEIC;HEIF;HEICS;AVCS;HEIFS;AVIF;HIF", true, false,
     R::WhenReaderBuiltIn, true, true, true, MakeHeifReader},
    {FormatId::Webp, "WebP", "WEBP", true, false, R::WhenReaderBuiltIn, true, false, true,
     MakeWebpReader},
    // "Other Windows Images" stands for a platform codec service that this
    // platform does not have: no reader, so no row.
    {FormatId::OtherCodec, "Other Windows Images", "", true, false, R::WhenReaderBuiltIn, true,
     false, true, nullptr},
    {FormatId::Avi, "AVI Video", "AVI", true, false, R::Never, true, false, false, nullptr},
    {FormatId::Mpeg, "MPEG Video", "*.MPE;*.MPG;*.MPEG", true, false, R::Never, true, false, false,
     nullptr},
    {FormatId::Wmv, "Windows Media Video", "*.WMV", true, false, R::Never, true, false, false,
     nullptr},
};

}  // namespace

// Begin and end bound the whole array, including rows marked Never and rows without a factory, so
// each caller that iterates filters for itself. The registry skips Never rows, and detection skips
// rows without recognition or a factory.
const FormatDescriptor* FormatTableBegin() { return std::begin(kFormats); }
const FormatDescriptor* FormatTableEnd() { return std::end(kFormats); }

const FormatDescriptor* FindFormat(FormatId id) {
  for (const auto& row : kFormats) {
    // Each id appears in one row only, so the first hit is the only one.
    if (row.Id == id) return &row;
  }
  return nullptr;
}

const FormatDescriptor* FindFormatByCode(int typeCode) {
  // Type code 0 returns null without a search. Any other code is cast to FormatId and looked up,
  // and a code matching no row also gives null.
  return typeCode == 0 ? nullptr : FindFormat(static_cast<FormatId>(typeCode));
}

std::unique_ptr<FormatReader> MakeReader(FormatId id) {
  const FormatDescriptor* row = FindFormat(id);
  // Null for an unknown id and for rows without a factory, such as RawBitmap, PostScript, PDF,
  // SVG, OtherCodec and the video rows; a factory that exists may itself return null.
  return row && row->MakeReader ? row->MakeReader() : nullptr;
}

}  // namespace pictavo
