/*
 * Loads and saves the program's settings file through IniProfile, and decides where that file
 * lives. LoadAppSettings starts from the AppSettings defaults and overrides each one from the
 * file, clamping the values that are shown in spin fields. SaveAppSettings loads the existing file
 * first, so unrelated sections survive, then overwrites each key and saves; an Error thrown along
 * the way becomes false. SettingsFilePath gathers the environment, passes the choice to
 * SettingsFilePathFor, and creates the chosen folder when it is outside the program folder.
 */
#include "app/app_settings.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "base/error.h"
#include "base/ini_profile.h"

namespace pictavo {

namespace {

constexpr const char* kLanguage = "LANGUAGE";
constexpr const char* kOption = "OPTION";
constexpr const char* kFileName = "Options.ini";

std::string WithSlash(std::string folder) {
  // Appends a slash only when one is missing, so "/opt/app" and "/opt/app/" both give "/opt/app/".
  // An empty folder gives "/".
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

// mkdir -p; failures surface later when the file is written.
void MakeFolders(const std::string& folder) {
  // The search starts at index 1 so that a leading slash yields no empty prefix. For
  // "/home/u/.config/P" this makes "/home", "/home/u" and "/home/u/.config", and the final mkdir
  // makes the full path. Folders that already exist only make mkdir fail, which is ignored.
  for (size_t slash = folder.find('/', 1); slash != std::string::npos;
       slash = folder.find('/', slash + 1)) {
    mkdir(folder.substr(0, slash).c_str(), 0700);
  }
  mkdir(folder.c_str(), 0700);
}

}  // namespace

AppSettings LoadAppSettings(const std::string& path) {
  const IniProfile file = IniProfile::Load(path);
  AppSettings s;
  // Each read passes the field's current value as the fallback, so a missing or unreadable key
  // keeps the struct's initializer.
  s.Language = file.ReadString(kLanguage, "Default", s.Language);
  s.CurPath = file.ReadString(kOption, "CurPath", s.CurPath);
  s.Cop = file.ReadInteger(kOption, "Cop", s.Cop);
  s.Size = file.ReadInteger(kOption, "Size", s.Size);
  s.Hor = file.ReadBool(kOption, "Hor", s.Hor);
  // A stored Scale of 0 comes back as 1 and 250 as 100. Indexes such as Cop or Pos are left
  // unclamped, and callers check them with ListIndexOrNone.
  s.Scale = std::clamp(file.ReadInteger(kOption, "Scale", s.Scale), kScaleMin, kScaleMax);
  s.Width = file.ReadInteger(kOption, "Width", s.Width);
  s.Height = file.ReadInteger(kOption, "Height", s.Height);
  s.Pos = file.ReadInteger(kOption, "Pos", s.Pos);
  s.Merge = file.ReadInteger(kOption, "Merge", s.Merge);
  s.Margin = std::clamp(file.ReadFloat(kOption, "Margin", s.Margin), kMarginMin, kMarginMax);
  s.JPEGQuality =
      std::clamp(file.ReadInteger(kOption, "JPEGQuality", s.JPEGQuality), kQualityMin, kQualityMax);
  s.PageNumber = file.ReadBool(kOption, "PageNumber", s.PageNumber);
  s.JPEGMemory = std::clamp(file.ReadInteger(kOption, "JPEGMemory", s.JPEGMemory), kJpegMemoryMin,
                            kJpegMemoryMax);
  return s;
}

bool SaveAppSettings(const std::string& path, const AppSettings& s) {
  // Read again at close: the donation reminder's section and anything added
  // by hand stay as they are.
  IniProfile file = IniProfile::Load(path);
  // The first Error thrown by a write or by Save skips the remaining steps, and the file on disk
  // is then left as Save last left it.
  try {
    file.WriteString(kLanguage, "Default", s.Language);
    // A folder name with a line break cannot be stored; the next start then
    // opens the dialogs in their default folder.
    const bool storable = s.CurPath.find_first_of("\r\n") == std::string::npos;
    file.WriteString(kOption, "CurPath", storable ? s.CurPath : std::string());
    file.WriteInteger(kOption, "Cop", s.Cop);
    file.WriteBool(kOption, "Hor", s.Hor);
    file.WriteInteger(kOption, "Size", s.Size);
    file.WriteInteger(kOption, "Scale", s.Scale);
    file.WriteInteger(kOption, "Width", s.Width);
    file.WriteInteger(kOption, "Height", s.Height);
    file.WriteInteger(kOption, "Pos", s.Pos);
    file.WriteInteger(kOption, "Merge", s.Merge);
    file.WriteFloat(kOption, "Margin", s.Margin);
    file.WriteInteger(kOption, "JPEGQuality", s.JPEGQuality);
    file.WriteBool(kOption, "PageNumber", s.PageNumber);
    file.WriteInteger(kOption, "JPEGMemory", s.JPEGMemory);
    file.Save(path);
  } catch (const Error&) {
    return false;
  }
  return true;
}

// For example, (2, 5) gives 2, (5, 3) gives -1, and any index with count 0 gives -1, because an
// empty list has nothing to select.
int ListIndexOrNone(int index, int count) { return (index >= 0 && index < count) ? index : -1; }

std::string SettingsFilePathFor(const std::string& programDir, bool programDirWritable,
                                const char* xdgConfigHome, const char* home) {
  if (programDirWritable) return WithSlash(programDir) + kFileName;
  std::string base;
  // Following the XDG base-directory rule, a relative XDG_CONFIG_HOME is ignored. So "config"
  // falls back to the home folder's .config, as an unset variable does.
  if (xdgConfigHome && xdgConfigHome[0] == '/') {
    base = xdgConfigHome;
  } else {
    // A null or empty home gives "/.config".
    base = WithSlash(home && home[0] ? home : "/") + ".config";
  }
  // For example, an unwritable program folder, no XDG_CONFIG_HOME and home "/home/u" give
  // "/home/u/.config/Pictavo/Options.ini".
  return WithSlash(base) + "Pictavo/" + kFileName;
}

std::string SettingsFilePath(const std::string& programDir) {
  // access tests the folder with the real user's permissions; the result also decides whether
  // folders are made below.
  const bool writable = access(WithSlash(programDir).c_str(), W_OK) == 0;
  const char* home = std::getenv("HOME");
  std::string accountHome;
  if (!home || !home[0]) {
    // No HOME (a service, a cleared environment): the account's own folder.
    struct passwd entry;
    struct passwd* found = nullptr;
    // When the lookup fails, or the entry has no directory, accountHome stays empty and
    // SettingsFilePathFor turns the empty home into "/".
    std::vector<char> buffer(16384);
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir)
      accountHome = found->pw_dir;
    // home now points into accountHome, which lives until the end of this function and so outlasts
    // the call below.
    home = accountHome.c_str();
  }
  std::string path =
      SettingsFilePathFor(programDir, writable, std::getenv("XDG_CONFIG_HOME"), home);
  // Everything before the last slash is the folder. In the writable program-folder case that
  // folder already exists, so nothing is created.
  if (!writable) MakeFolders(path.substr(0, path.rfind('/')));
  return path;
}

}  // namespace pictavo
