#pragma once

#include <QDialog>

class QLabel;

namespace pictavo {

struct FileFacts;

// Our own properties sheet, for desktops whose file manager offers none:
// path, size, modification time, format, frame count and frame size. The
// facts are read on a worker thread; "…" stands until they arrive.
class FilePropertiesDialog : public QDialog {
  Q_OBJECT
 public:
  FilePropertiesDialog(const QString& path, int frame, QWidget* parent = nullptr);

  QLabel* LabelPath = nullptr;
  QLabel* LabelFileSize = nullptr;
  QLabel* LabelModified = nullptr;
  QLabel* LabelFormat = nullptr;
  QLabel* LabelFrames = nullptr;
  QLabel* LabelFrameSize = nullptr;
  bool FactsShown() const { return m_shown; }

 Q_SIGNALS:
  void FactsArrived();

 private:
  void ShowFacts(const FileFacts& facts);
  bool m_shown = false;
};

// Asks the desktop's file manager (org.freedesktop.FileManager1 over D-Bus)
// to show the file's properties; when nothing answers, opens our own dialog
// for the frame. Never waits on the GUI thread.
void ShowFileProperties(const QString& path, int frame, QWidget* parent);

}  // namespace pictavo
