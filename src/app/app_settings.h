#pragma once

#include <string>

namespace pictavo {

// The values kept in Options.ini between runs. Defaults are those of a first
// start without the file. Indexes are kept as read: an index outside its list
// means "no entry selected" and is written back as -1.
struct AppSettings {
  std::string Language = "English";  // [LANGUAGE] Default
  std::string CurPath;               // last folder images were added from
  int Cop = 4;                       // compression entry
  int Size = 4;                      // page-size entry (4 = "A4")
  bool Hor = false;                  // landscape
  int Scale = 100;                   // percent, 1 to 100
  int Width = 595;                   // stored custom page size in points
  int Height = 842;
  int Pos = 4;           // anchor entry
  int Merge = 0;         // images-per-page entry
  double Margin = 1.0;   // centimetres, 0 to 10
  int JPEGQuality = 20;  // percent of surplus pixels kept, 0 to 100
  bool PageNumber = false;
  int JPEGMemory = 256;  // MiB a JPEG's decode may take before it is scaled; 0 = no limit
};

// Ranges of the spin fields the values are shown in.
inline constexpr int kScaleMin = 1, kScaleMax = 100;
inline constexpr int kQualityMin = 0, kQualityMax = 100;
inline constexpr double kMarginMin = 0.0, kMarginMax = 10.0;
inline constexpr int kPageSideMin = 1, kPageSideMax = 10000;
inline constexpr int kJpegMemoryMin = 0, kJpegMemoryMax = 1 << 20;

// Reads the file; a missing file or key, or a value that does not read as its
// type, gives the default. Spin-field values come back clamped to their
// ranges (Scale, Margin, JPEGQuality, JPEGMemory); indexes and the custom size
// as read.
AppSettings LoadAppSettings(const std::string& path);

// Writes every key, in the order LANGUAGE/Default, then OPTION CurPath, Cop,
// Hor, Size, Scale, Width, Height, Pos, Merge, Margin, JPEGQuality, PageNumber,
// JPEGMemory,
// keeping every other section and key of the file. Returns false when the file
// cannot be written (nothing else is reported).
bool SaveAppSettings(const std::string& path, const AppSettings& settings);

// An index as a list of count entries selects it: the index, or -1 for none.
int ListIndexOrNone(int index, int count);

// Where Options.ini lives: in programDir when that folder is writable, else
// $XDG_CONFIG_HOME/Pictavo/Options.ini ($HOME/.config when the variable is
// unset or not absolute; the account's home folder when HOME is unset). The folder of the returned
// path is created when needed; programDir may end with a slash or not.
std::string SettingsFilePath(const std::string& programDir);

// The same rule with the environment given, for tests and callers that know it.
std::string SettingsFilePathFor(const std::string& programDir, bool programDirWritable,
                                const char* xdgConfigHome, const char* home);

}  // namespace pictavo
