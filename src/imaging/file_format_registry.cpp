/*
 * Builds one process-wide list of file formats from the format table and answers lookups over it
 * by extension or by type code. The constructor filters the table. Rows marked Never are skipped.
 * Rows shown only when their reader is built in need either the module to hold that reader or a
 * factory that returns one. Extension lists are stored without their "*." prefixes, so
 * HasExtension can split on ";" and compare without regard to case. Lookups walk the entries in
 * table order and return the first match, so an extension listed twice resolves to the earlier
 * row.
 */
#include "imaging/file_format_registry.h"

#include <cctype>

#include "imaging/format_module.h"
#include "imaging/format_table.h"

namespace pictavo {
namespace {

// Compares byte by byte after tolower; the cast to unsigned char keeps bytes above 127 from
// reaching tolower as negative values.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// Drops each "*" that is directly followed by ".", together with that dot, so "*.CRW;*.CR2"
// becomes "CRW;CR2"; any other "*" or "." is kept.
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

}  // namespace

// Empty elements, from ";;" or a trailing ";", never match, and an empty list returns false
// without comparing anything.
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
  for (const FormatDescriptor& row : FormatTable()) {
    if (row.Row == RegistryRow::Never) continue;
    // The module's readers are always built; asking for one would open it.
    if (row.Row == RegistryRow::WhenReaderBuiltIn && !ReadsInModule(row.Id) &&
        !(row.MakeReader && row.MakeReader()))
      continue;
    // Every entry built here is marked Internal.
    m_entries.push_back({TypeCodeOf(row.Id), row.Description, WithoutWildcards(row.Extensions),
                         row.CanRead, row.CanWrite, true});
  }
}

const FileFormatRegistry& FileFormatRegistry::Instance() {
  // A function-local static, so the list is built on the first call and the language makes that
  // first construction safe across threads.
  static const FileFormatRegistry registry;
  return registry;
}

const FileFormatInfo* FileFormatRegistry::FormatFromExtension(std::string_view extension) const {
  // Only one dot is removed: "..png" is looked up as ".png", which equals no element, so the
  // result is null.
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

// Takes the text after the last dot in the part after the last "/": "a.b/c" gives "", "x.tar.gz"
// gives "gz", and a name ending in a dot gives "".
std::string FileExtension(std::string_view fileName) {
  const size_t slash = fileName.find_last_of('/');
  const std::string_view base =
      slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
  const size_t dot = base.find_last_of('.');
  if (dot == std::string_view::npos) return {};
  return std::string(base.substr(dot + 1));
}

}  // namespace pictavo
