/*
 * Builds what the add-images dialog needs: the name filters taken from the readable formats of the
 * format registry, and a preview label that decodes the highlighted file on a pool thread.
 * PrepareOpenImageDialog ties them together. It sets the filters, adds the pane to Qt's own dialog
 * layout and connects the dialog's currentChanged to ShowFile. ShowFile remembers the wanted path,
 * calls MakeOpenPreview off the GUI thread, and posts the result back to the main thread. There it
 * is shown only if the pane still exists and that path is still the one wanted.
 */
#include "imagelist/widgets/open_image_preview.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QPointer>
#include <QThreadPool>
#include <exception>

#include "imagelist/exif_thumbnail.h"
#include "imagelist/widgets/bitmap_image.h"
#include "imaging/bitmap.h"
#include "imaging/file_content.h"
#include "imaging/file_format_registry.h"
#include "imaging/image_params.h"
#include "imaging/image_reader.h"

namespace pictavo {

namespace {

constexpr int kPaneSide = 180;

// The match ignores case: "mpg", "Mpg" and "MPG" all count as video.
bool IsVideoExtension(const QString& extension) {
  static const QStringList videos = {QStringLiteral("AVI"), QStringLiteral("MPE"),
                                     QStringLiteral("MPG"), QStringLiteral("MPEG"),
                                     QStringLiteral("WMV")};
  return videos.contains(extension.toUpper());
}

}  // namespace

// A format with the list "JPG;JPEG" adds "*.jpg *.jpeg" under its own description. The combined
// first filter takes each pattern once, even when several formats share it.
QStringList ImageNameFilters() {
  QStringList all, each;
  for (const FileFormatInfo& format : FileFormatRegistry::Instance().Entries()) {
    if (!format.CanRead) continue;
    QStringList patterns;
    for (const QString& ext :
         QString::fromStdString(format.ExtensionList).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
      if (IsVideoExtension(ext)) continue;
      patterns << QStringLiteral("*.") + ext.toLower();
    }
    // A format whose extensions were all video gets no filter line.
    if (patterns.isEmpty()) continue;
    for (const QString& pattern : patterns)
      if (!all.contains(pattern)) all << pattern;
    each << QStringLiteral("%1 (%2)").arg(QString::fromStdString(format.Description),
                                          patterns.join(QLatin1Char(' ')));
  }
  return QStringList{QStringLiteral("Images (%1)").arg(all.join(QLatin1Char(' ')))} + each;
}

// Exceptions from opening or decoding give a null image, just as a failed read does.
QImage MakeOpenPreview(const std::string& path, int side) {
  Bitmap bitmap;
  try {
    FileContent file;
    if (!file.Open(path)) return {};
    ImageParams params;
    params.JpegReduction = 0;
    params.SizeHintWidth = side;
    params.SizeHintHeight = side;
    params.RawHalfSize = true;
    // The embedded Exif thumbnail is tried first and decoded as "jpg".
    const std::vector<uint8_t> embedded = ExifThumbnail(file.View());
    bool ok = !embedded.empty() &&
              ReadImageBytes(bitmap, {embedded.data(), embedded.size()}, "jpg", params, false);
    if (!ok) {
      // The fallback starts again from default params, because the first read was given the same
      // object, before setting the same hints for decoding the whole file with its own extension.
      params = ImageParams{};
      params.JpegReduction = 0;
      params.SizeHintWidth = side;
      params.SizeHintHeight = side;
      params.RawHalfSize = true;
      ok = ReadImageBytes(bitmap, file.View(), FileExtension(path), params, true);
    }
    if (!ok) return {};
  } catch (const std::exception&) {
    return {};
  }
  const QImage image = BitmapToImage(bitmap);
  // Only larger pictures are scaled, keeping aspect: 1600 x 1200 at side 180 becomes 180 x 135.
  // Smaller ones are returned unchanged.
  if (image.isNull() || (image.width() <= side && image.height() <= side)) return image;
  return image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

OpenImagePreview::OpenImagePreview(QWidget* parent) : QLabel(parent) {
  setObjectName(QStringLiteral("OpenImagePreview"));
  // Leaves 4 pixels around the largest preview of kPaneSide.
  setFixedSize(kPaneSide + 8, kPaneSide + 8);
  setAlignment(Qt::AlignCenter);
  setFrameShape(QFrame::StyledPanel);
  setStyleSheet(QStringLiteral("background: white;"));
}

void OpenImagePreview::ShowFile(const QString& path) {
  // Recorded before any work starts, so a result for an earlier path can be recognised and
  // dropped.
  m_wanted = path;
  if (!QFileInfo(path).isFile()) {
    clear();
    m_shownPath.clear();
    return;
  }
  // The QPointer turns null if the pane is destroyed while the worker runs.
  QPointer<OpenImagePreview> guard(this);
  const std::string file = path.toStdString();
  QThreadPool::globalInstance()->start([guard, file, path] {
    const QImage image = MakeOpenPreview(file, kPaneSide);
    // Posting to the application object runs the lambda on the main thread, where the label may be
    // touched.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [guard, image, path] {
      // A later choice may have overtaken this one.
      if (!guard || guard->m_wanted != path) return;
      guard->setPixmap(QPixmap::fromImage(image));
      guard->m_shownPath = path;
      Q_EMIT guard->PreviewShown();
    });
  });
}

void PrepareOpenImageDialog(QFileDialog* dialog, const QString& title, const QString& folder) {
  dialog->setWindowTitle(title);
  dialog->setFileMode(QFileDialog::ExistingFiles);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  // Our own pane needs Qt's dialog; the desktop's has no place for it.
  dialog->setOption(QFileDialog::DontUseNativeDialog, true);
  // Repeated calls leave filters that already match alone.
  if (dialog->nameFilters() != ImageNameFilters()) dialog->setNameFilters(ImageNameFilters());
  if (!folder.isEmpty() && QFileInfo(folder).isDir()) dialog->setDirectory(folder);
  // The dialog gets only one pane, however often it is prepared.
  if (dialog->findChild<OpenImagePreview*>()) return;
  auto* pane = new OpenImagePreview(dialog);
  // The pane goes in a new column spanning every row. If the layout is not a grid, the pane is
  // created but not placed in it.
  if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout()))
    grid->addWidget(pane, 0, grid->columnCount(), grid->rowCount(), 1);
  QObject::connect(dialog, &QFileDialog::currentChanged, pane, &OpenImagePreview::ShowFile);
}

}  // namespace pictavo
