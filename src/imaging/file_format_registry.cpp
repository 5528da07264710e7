#include "imaging/file_format_registry.h"

#include <cctype>

#include "imaging/readers/format_reader.h"

namespace pictavo {
namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

std::string WithoutWildcards(std::string_view list) {
  std::string out;
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i] == '*' && i + 1 < list.size() && list[i + 1] == '.') {
      ++i;
      continue;
    }
    out += list[i];
  }
  return out;
}

constexpr const char* kCameraRawExtensions =
    "*.CRW;*.CR2;*.CR3;*.DNG;*.NEF;*.RAW;*.RAF;*.X3F;*.ORF;*.SRF;*.MRW;*.DCR;*.BAY;*.PEF;*.SR2;"
    "*.ARW;*.KDC;*.MEF;*.3FR;*.K25;*.ERF;*.CAM;*.CS1;*.DC2;*.DCS;*.FFF;*.MDC;*.MOS;*.NRW;*.PTX;"
    "*.PXN;*.RDC;*.RW2;*.RWL;*.IIQ;*.SRW";

}  // namespace

bool FileFormatInfo::HasExtension(std::string_view extension) const {
  std::string_view rest = ExtensionList;
  while (!rest.empty()) {
    const size_t end = rest.find(';');
    const std::string_view element = rest.substr(0, end);
    if (!element.empty() && EqualsNoCase(element, extension)) return true;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return false;
}

FileFormatRegistry::FileFormatRegistry() {
  using namespace format_code;
  auto add = [this](int code, const char* description, std::string extensions, bool read,
                    bool write) {
    m_entries.push_back({code, description, std::move(extensions), read, write, true});
  };
  // Optional decoders register their row only when built in.
  auto addIfPresent = [&](bool present, int code, const char* description, std::string extensions,
                          bool write) {
    if (present) add(code, description, std::move(extensions), true, write);
  };

  add(kTiff, "TIFF Image", "TIFF;TIF;FAX;G3N;G3F;XIF", true, true);
  add(kGif, "GIF Image", "GIF", true, true);
  add(kJpeg, "JPEG Image", "JPEG;JPG;JPE;JIF;JFIF", true, true);
  add(kPcx, "PaintBrush", "PCX", true, true);
  add(kBmp, "Windows Bitmap", "BMP;DIB;RLE", true, true);
  add(kRawBitmap, "Raw Bitmap", "", true, true);
  add(kIcon, "Windows Icon", "ICO", true, true);
  add(kCursor, "Windows Cursor", "CUR", true, false);
  add(kPng, "Portable Network Graphics", "PNG", true, true);
  add(kDicom, "DICOM Medical Image", "DICOM;DCM;DIC;V2", true, true);
  add(kWmf, "Windows Metafile", "WMF", true, false);
  add(kEmf, "Enhanced Metafile", "EMF", true, false);
  add(kTga, "Targa Image", "TARGA;TGA;VDA;ICB;VST;PIX", true, true);
  add(kPnm, "Portable Pixmap", "PXM;PPM;PGM;PBM", true, true);
  add(kWbmp, "Wireless Bitmap", "WBMP", true, true);
  add(kJp2, "JPEG2000", "JP2", true, true);
  add(kJ2k, "JPEG2000 Code Stream", "J2K;JPC;J2C", true, true);
  add(kPostScript, "PostScript", "PS;EPS", false, true);
  add(kPdf, "Adobe PDF", "PDF", false, true);
  add(kDcx, "Multipage PCX", "DCX", true, true);
  add(kCameraRaw, "Camera Raw Image", WithoutWildcards(kCameraRawExtensions), true, false);
  add(kPsd, "Photoshop PSD", "PSD;PSB", true, true);
  addIfPresent(MakeJpegXrReader() != nullptr, kJpegXr, "Microsoft HD Photo", "WDP;HDP;JXR", true);
  add(kSvg, "Scalable Vector Graphics", "SVG", false, true);
  addIfPresent(MakeDdsReader() != nullptr, kDds, "DirectDraw Surface", "DDS", true);
  addIfPresent(MakeHeifReader() != nullptr, kHeif, "High Efficiency Image File",
               "HEIC;HEIF;HEICS;AVCS;HEIFS;AVIF", false);
  addIfPresent(MakeWebpReader() != nullptr, kWebp, "WebP", "WEBP", false);
  // "Other Windows Images" (99) stands for a platform codec service that
  // this platform does not have, so its row is never registered.
}

const FileFormatRegistry& FileFormatRegistry::Instance() {
  static const FileFormatRegistry registry;
  return registry;
}

const FileFormatInfo* FileFormatRegistry::FormatFromExtension(std::string_view extension) const {
  if (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
  if (extension.empty()) return nullptr;
  for (const auto& entry : m_entries) {
    if (entry.HasExtension(extension)) return &entry;
  }
  return nullptr;
}

const FileFormatInfo* FileFormatRegistry::FindByCode(int typeCode) const {
  for (const auto& entry : m_entries) {
    if (entry.TypeCode == typeCode) return &entry;
  }
  return nullptr;
}

const FileFormatInfo* FormatFromExtension(std::string_view extension) {
  return FileFormatRegistry::Instance().FormatFromExtension(extension);
}

std::string FileExtension(std::string_view fileName) {
  const size_t slash = fileName.find_last_of('/');
  const std::string_view base =
      slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
  const size_t dot = base.find_last_of('.');
  if (dot == std::string_view::npos) return {};
  return std::string(base.substr(dot + 1));
}

}  // namespace pictavo
