#pragma once

#include <optional>
#include <string>

namespace pictavo {

// Where the reminder talks to and how it unscrambles the answer. Empty
// addresses mean the project runs no such service: nothing is sent, and the
// donation button opens the help page's section on supporting the project.
struct DonateAddresses {
  std::string ServiceUrl;  // message service, receives one form POST per run
  std::string DonateUrl;   // donation page, opened with "?lug=<language>"
  std::string ServiceKey;  // shared with the service, 8 ASCII characters
};

// The values set once in the build.
DonateAddresses BuiltInDonateAddresses();
// Section DONATE of the settings file (ServiceUrl, DonateUrl, ServiceKey),
// each key missing from it keeping its built-in value.
DonateAddresses LoadDonateAddresses(const std::string& settingsPath);

// Section TIMES, key Count: nullopt when the file does not exist.
std::optional<int> ReadDonateCount(const std::string& settingsPath);
// Writes the count only into an existing file, keeping the rest of it. False
// when the file is missing or cannot be written.
bool WriteDonateCount(const std::string& settingsPath, int count);

}  // namespace pictavo
