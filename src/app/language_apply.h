#pragma once

#include <QFont>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include "app/language_pack.h"

class QWidget;

namespace pictavo {

// What one ApplyWindowSection did, line by line; for tests and diagnostics.
struct SectionApplyResult {
  int Applied = 0;
  int UnknownComponent = 0;  // no object of that name under the window
  int UnknownProperty = 0;   // the object has no such property, or one of another kind
  int BadInteger = 0;        // integer property given other text: the line is skipped
};

// Sets the properties a window section names on the window and the objects
// under it (widgets, menus, actions), components found by object name without
// regard to letter case. Pack property names are mapped onto what they mean
// in Qt: Caption -> text (window title for windows, title for group boxes),
// Hint -> toolTip, Text -> text, Items/Lines -> combo or list entries / plain
// text, Columns -> header labels, Left/Top/Width/Height -> geometry, Tag ->
// the "tag" dynamic property. Any other name is taken as a Qt property name
// of kind QString, QStringList or int. Lines of other kinds are ignored; a line
// whose integer does not read is skipped and the rest still apply.
SectionApplyResult ApplyWindowSection(QWidget* window, const LanguageSection& section);

// The window font of a language: "宋体" 9 pt for "Chinese", "Tahoma" 8 pt for
// the others (fontconfig substitutes what is not installed).
QFont LanguageWindowFont(const QString& languageName);

// Qt's own translation files for a language, most fitting first ("qtbase_de"
// for "German"); none for English and for names Qt has no translation of.
QStringList QtTranslationNames(const QString& languageName);
// Puts Qt's own texts (message-box buttons, file dialogs) into the language,
// replacing the translation installed for the previous one. Returns false
// when no translation was found, and Qt then speaks English.
bool InstallQtTranslation(const QString& languageName);

// The 18 x 13 flag of a language, magenta (255, 0, 255) made transparent,
// other sizes scaled to it; a null pixmap when the file cannot be read.
QPixmap LoadFlag(const QString& path);
// The transparent 18 x 13 image that stands in for a missing flag.
QPixmap BlankFlag();
inline constexpr int kFlagWidth = 18;
inline constexpr int kFlagHeight = 13;

}  // namespace pictavo
