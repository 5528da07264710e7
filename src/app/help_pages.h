#pragma once

#include <QString>
#include <string>

namespace pictavo {

// The help page for a language, relative to the data folder: the Chinese
// page for "Chinese", the English page for every other language.
std::string HelpPageFor(const std::string& languageName);

// Opens a file or web address with the desktop's handler. Blank text does
// nothing; a failure is not reported to the user (false is returned).
bool OpenDocument(const QString& target);

}  // namespace pictavo
