/*
 * Reads the donation addresses and the conversion count from the INI settings file, falling back
 * to the values the build defines. Writes the count back only into a file that exists and can be
 * read.
 */
#include "donate/donate_settings.h"

#include <fstream>

#include "base/error.h"
#include "base/ini_profile.h"

#ifndef PICTAVO_DONATE_SERVICE_URL
// Left undefined, each value is empty.
#define PICTAVO_DONATE_SERVICE_URL ""
#endif
#ifndef PICTAVO_DONATE_PAGE_URL
#define PICTAVO_DONATE_PAGE_URL ""
#endif
#ifndef PICTAVO_DONATE_SERVICE_KEY
#define PICTAVO_DONATE_SERVICE_KEY ""
#endif

namespace pictavo {

namespace {
constexpr const char* kDonateSection = "DONATE";
constexpr const char* kTimesSection = "TIMES";
}  // namespace

DonateAddresses BuiltInDonateAddresses() {
  return {PICTAVO_DONATE_SERVICE_URL, PICTAVO_DONATE_PAGE_URL, PICTAVO_DONATE_SERVICE_KEY};
}

DonateAddresses LoadDonateAddresses(const std::string& settingsPath) {
  DonateAddresses addresses = BuiltInDonateAddresses();
  const IniProfile profile = IniProfile::Load(settingsPath);
  addresses.ServiceUrl = profile.ReadString(kDonateSection, "ServiceUrl", addresses.ServiceUrl);
  addresses.DonateUrl = profile.ReadString(kDonateSection, "DonateUrl", addresses.DonateUrl);
  addresses.ServiceKey = profile.ReadString(kDonateSection, "ServiceKey", addresses.ServiceKey);
  return addresses;
}

std::optional<int> ReadDonateCount(const std::string& settingsPath) {
  if (!IniProfile::Exists(settingsPath)) return std::nullopt;
  // A file without the key gives 0.
  return IniProfile::Load(settingsPath).ReadInteger(kTimesSection, "Count", 0);
}

bool WriteDonateCount(const std::string& settingsPath, int count) {
  // A file we cannot read would be replaced by the count alone.
  if (!IniProfile::Exists(settingsPath) || !std::ifstream(settingsPath)) return false;
  IniProfile profile = IniProfile::Load(settingsPath);
  profile.WriteInteger(kTimesSection, "Count", count);
  try {
    // A failed save reports false instead of throwing.
    profile.Save(settingsPath);
  } catch (const FileError&) {
    return false;
  }
  return true;
}

}  // namespace pictavo
