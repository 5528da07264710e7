#pragma once

#include <QString>

namespace pictavo {

// The colours of the skin, shared by the main window and the preview windows.
namespace palette {
inline constexpr unsigned kDeep = 0x1F4467;   // title band, dark end
inline constexpr unsigned kSteel = 0x4A79A1;  // the shadow's colour, accents
inline constexpr unsigned kPaper = 0xEEF3F8;  // client background
inline constexpr unsigned kLine = 0xB4C6D8;   // control borders
inline constexpr unsigned kInk = 0x23384D;    // text on light ground
inline constexpr unsigned kAmber = 0xF2A541;  // the one warm accent
}  // namespace palette

// Style sheet of the main window's controls.
QString MainWindowStyleSheet();

}  // namespace pictavo
