/*
 * Extracts local file paths from clipboard MIME data. It prefers the GNOME copied-files list and
 * falls back to the URL list.
 */
#include "imagelist/widgets/clipboard_files.h"

#include <QMimeData>
#include <QUrl>

namespace pictavo {

namespace {

const QString kCopiedFiles = QStringLiteral("x-special/gnome-copied-files");

void AddLocal(const QUrl& url, QStringList& paths) {
  if (url.isLocalFile() && !url.toLocalFile().isEmpty()) paths << url.toLocalFile();
}

}  // namespace

QStringList ClipboardFileList(const QMimeData* data) {
  QStringList paths;
  if (!data) return paths;
  if (data->hasFormat(kCopiedFiles)) {
    const QStringList lines =
        QString::fromUtf8(data->data(kCopiedFiles)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Starts at 1 to skip the "copy" or "cut" line. Non-local URIs are dropped, and if none remain
    // the URL list is tried.
    for (int i = 1; i < lines.size(); ++i) AddLocal(QUrl(lines[i].trimmed()), paths);
    if (!paths.isEmpty()) return paths;
  }
  if (data->hasUrls())
    for (const QUrl& url : data->urls()) AddLocal(url, paths);
  return paths;
}

}  // namespace pictavo
