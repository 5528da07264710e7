/*
 * Shows file properties either through the desktop file manager over D-Bus or through
 * FilePropertiesDialog. The dialog builds its labels with placeholders and gathers the facts on
 * the global thread pool. It posts them back to the GUI thread, where ShowFacts fills the labels
 * and emits FactsArrived. A QPointer guard makes a result that arrives after the dialog is gone do
 * nothing.
 */
#include "imagelist/widgets/file_properties.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QThreadPool>
#include <QUrl>
#include <QVBoxLayout>

#include "imagelist/file_facts.h"

namespace pictavo {

namespace {

constexpr int kFileManagerTimeoutMs = 3000;

QLabel* FactLabel(QWidget* parent, const char* name) {
  auto* label = new QLabel(QStringLiteral("…"), parent);
  label->setObjectName(QLatin1String(name));
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

// Non-modal and deleted on close, so no caller has to keep a pointer to it.
void OpenOwnDialog(const QString& path, int frame, QWidget* parent) {
  auto* dialog = new FilePropertiesDialog(path, frame, parent);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->show();
}

}  // namespace

FilePropertiesDialog::FilePropertiesDialog(const QString& path, int frame, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("FilePropertiesDialog"));
  setWindowTitle(QFileInfo(path).fileName());
  auto* form = new QFormLayout;
  LabelPath = FactLabel(this, "LabelPath");
  LabelPath->setText(path);
  LabelPath->setWordWrap(true);
  LabelFileSize = FactLabel(this, "LabelFileSize");
  LabelModified = FactLabel(this, "LabelModified");
  LabelFormat = FactLabel(this, "LabelFormat");
  LabelFrames = FactLabel(this, "LabelFrames");
  LabelFrameSize = FactLabel(this, "LabelFrameSize");
  form->addRow(tr("Path:"), LabelPath);
  form->addRow(tr("File size:"), LabelFileSize);
  form->addRow(tr("Modified:"), LabelModified);
  form->addRow(tr("Format:"), LabelFormat);
  form->addRow(tr("Frames:"), LabelFrames);
  form->addRow(tr("Frame size:"), LabelFrameSize);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
  setMinimumWidth(420);

  // The guard is only copied on the worker. It is tested inside the posted lambda, which runs on
  // the application object's thread, so the dialog can be closed while the read is still running.
  QPointer<FilePropertiesDialog> guard(this);
  const std::string file = path.toStdString();
  QThreadPool::globalInstance()->start([guard, file, frame] {
    const FileFacts facts = GatherFileFacts(file, frame);
    QMetaObject::invokeMethod(QCoreApplication::instance(), [guard, facts] {
      if (guard) guard->ShowFacts(facts);
    });
  });
}

void FilePropertiesDialog::ShowFacts(const FileFacts& facts) {
  const QString none = QStringLiteral("N/A");
  // For a missing file, the path stays visible and every other line shows N/A.
  if (!facts.Exists) {
    for (QLabel* label : {LabelFileSize, LabelModified, LabelFormat, LabelFrames, LabelFrameSize})
      label->setText(none);
  } else {
    const QLocale locale;
    // The size appears twice: in locale-formatted units and as the exact byte count.
    LabelFileSize->setText(tr("%1 (%2 bytes)")
                               .arg(locale.formattedDataSize(qint64(facts.Size)))
                               .arg(locale.toString(qulonglong(facts.Size))));
    // Modified is read as seconds since the Unix epoch.
    LabelModified->setText(locale.toString(QDateTime::fromSecsSinceEpoch(qint64(facts.Modified)),
                                           QLocale::LongFormat));
    LabelFormat->setText(facts.Format.empty() ? none : QString::fromStdString(facts.Format));
    LabelFrames->setText(QString::number(facts.Frames));
    LabelFrameSize->setText(
        facts.FrameWidth > 0 ? QStringLiteral("%1x%2").arg(facts.FrameWidth).arg(facts.FrameHeight)
                             : none);
  }
  // Set before the signal, so a slot connected to FactsArrived already sees FactsShown as true.
  m_shown = true;
  Q_EMIT FactsArrived();
}

void ShowFileProperties(const QString& path, int frame, QWidget* parent) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  // With no session bus there is no file manager to ask, so our own dialog opens at once.
  if (!bus.isConnected()) {
    OpenOwnDialog(path, frame, parent);
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"),
      QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItemProperties"));
  // ShowItemProperties takes a list of URIs and a startup id; the id is left empty.
  call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
  // The asynchronous call keeps the GUI thread free. Reaching the 3-second timeout counts as an
  // error, which also opens our dialog. The watcher belongs to the application, so it outlives the
  // parent widget.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kFileManagerTimeoutMs),
                                              QCoreApplication::instance());
  // If the parent is destroyed in the meantime, the fallback dialog opens without a parent.
  QPointer<QWidget> owner(parent);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [watcher, owner, path, frame] {
                     if (watcher->isError()) OpenOwnDialog(path, frame, owner.data());
                     watcher->deleteLater();
                   });
}

}  // namespace pictavo
