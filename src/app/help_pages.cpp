/*
 * Finds a language's help page and opens files or web addresses with the desktop's handler.
 */
#include "app/help_pages.h"

#include <QDesktopServices>
#include <QUrl>

#include "convert/char_shift.h"

namespace pictavo {

std::string HelpPageFor(const std::string& languageName) {
  // Any other name gets the path that UnshiftText yields from a fixed string.
  if (languageName == "Chinese") return "help/pictavo-zh.html";
  return UnshiftText("ifmq0qjdubwp.fo/iunm");
}

bool OpenDocument(const QString& target) {
  const QString trimmed = target.trimmed();
  if (trimmed.isEmpty()) return false;
  const QUrl url =
      trimmed.contains(QStringLiteral("://")) ? QUrl(trimmed) : QUrl::fromLocalFile(trimmed);
  return QDesktopServices::openUrl(url);
}

}  // namespace pictavo
