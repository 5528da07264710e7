#pragma once

#include <QString>

namespace pictavo {

// The client background where no skin is drawn (the skin's own paper colour).
inline constexpr unsigned kPaperColour = 0xEEF3F8;

// Style sheet of the main window's controls.
QString MainWindowStyleSheet();

}  // namespace pictavo
