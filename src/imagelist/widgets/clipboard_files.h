#pragma once

#include <QStringList>

class QMimeData;

namespace pictavo {

// The local files a file manager's Copy put on the clipboard: the copied-files
// list of GNOME-style managers ("copy" or "cut", then one URI a line), else a
// text/uri-list. Paths are taken whole, however long. Anything else (a
// picture, plain text, web addresses) gives nothing.
QStringList ClipboardFileList(const QMimeData* data);

}  // namespace pictavo
