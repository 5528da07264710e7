#pragma once

#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "app/frm_pictavo.h"

namespace pictavo::test {

// A main window over a settings file and a Languages folder of its own.
struct MainWindowFixture {
  QTemporaryDir dir;

  QString SettingsPath() const { return dir.filePath(QStringLiteral("Options.ini")); }
  QString LanguagesFolder() const { return dir.filePath(QStringLiteral("Languages")); }

  void WriteFile(const QString& path, const QByteArray& bytes) const {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
  }
  void WriteSettings(const QByteArray& text) const { WriteFile(SettingsPath(), text); }
  QByteArray ReadSettings() const {
    QFile file(SettingsPath());
    file.open(QIODevice::ReadOnly);
    return file.readAll();
  }
  void WriteLanguageFile(const QString& name, const QByteArray& bytes) const {
    WriteFile(QDir(LanguagesFolder()).filePath(name), bytes);
  }
  // Lug.idx listing names, and a small pack for each name given a text.
  void WritePacks(const QByteArray& index,
                  std::initializer_list<std::pair<QString, QByteArray>> packs) const {
    WriteLanguageFile(QStringLiteral("Lug.idx"), index);
    for (const auto& [name, text] : packs) WriteLanguageFile(name + QStringLiteral(".isl"), text);
  }

  std::unique_ptr<FrmPictavo> MakeWindow() const {
    return std::make_unique<FrmPictavo>(SettingsPath(), LanguagesFolder());
  }
};

// Saves a grab of the widget into $PICTAVO_SCREENSHOT_DIR when it is set.
void SaveScreenshot(QWidget* widget, const QString& fileName);

}  // namespace pictavo::test
