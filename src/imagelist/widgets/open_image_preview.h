#pragma once

#include <QLabel>
#include <QString>
#include <QStringList>

class QFileDialog;

namespace pictavo {

// The name filter of the add-images dialog: every readable format of the
// registry, videos left out, first all together, then one by one.
QStringList ImageNameFilters();

// The preview pane of the add-images dialog: the file's embedded Exif
// thumbnail when it has one, else a reduced decode, read on a worker thread.
class OpenImagePreview : public QLabel {
  Q_OBJECT
 public:
  explicit OpenImagePreview(QWidget* parent = nullptr);
  void ShowFile(const QString& path);
  // The file the picture shown belongs to ("" while none).
  const QString& ShownPath() const { return m_shownPath; }

 Q_SIGNALS:
  void PreviewShown();

 private:
  QString m_wanted;
  QString m_shownPath;
};

// The picture the pane shows for a file (null when none can be made); it
// decodes, so it runs off the GUI thread.
QImage MakeOpenPreview(const std::string& path, int side);

// Sets the dialog up for adding images: several files, image formats only,
// the title given, starting in folder, with the preview pane.
void PrepareOpenImageDialog(QFileDialog* dialog, const QString& title, const QString& folder);

}  // namespace pictavo
