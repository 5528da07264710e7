/*
 * The preview window. Fill sets the caption and info lines and starts a worker that reads the
 * frame and converts it to a QImage. The result is posted back to the GUI thread, where ShowRead
 * puts it into the view. RunModal then spins a local event loop until closeEvent emits Closed, and
 * ShowImagePreview drives this whole sequence for a window on the stack.
 */
#include "imagelist/widgets/frm_preview.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QThreadPool>
#include <QToolButton>
#include <exception>

#include "app/form_shadow.h"
#include "app/language_apply.h"
#include "imagelist/widgets/bitmap_image.h"
#include "imagelist/widgets/image_view.h"
#include "imaging/bitmap.h"
#include "imaging/image_params.h"
#include "imaging/image_reader.h"

namespace pictavo {

namespace {

constexpr uint32_t kShadowColour = 10582346;

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const QRect& at) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QLatin1String(name));
  label->setGeometry(at);
  return label;
}

}  // namespace

struct FrmPreview::ReadResult {
  QImage Image;
  bool Ok = false;
  int Width = 0;
  int Height = 0;
};

FrmPreview::FrmPreview(QWidget* parent) : FrameWindow(parent) {
  setObjectName(QStringLiteral("FrmPreview"));
  setFixedSize(kClientWidth, kClientHeight);
  ImageView1 = new ImageView(this);
  ImageView1->setObjectName(QStringLiteral("ImageView1"));
  ImageView1->setGeometry(8, 38, 618, 354);
  ImageView1->SetBackground(Qt::white);
  // These three labels stay hidden. Their text becomes the prefix of each visible line, so Fill
  // uses whatever text they hold when it runs.
  LabelFile = MakeLabel(this, "LabelFile", QStringLiteral("File name"), {});
  LabelIndex = MakeLabel(this, "LabelIndex", QStringLiteral("Image index"), {});
  LabelSize = MakeLabel(this, "LabelSize", QStringLiteral("Size"), {});
  for (QLabel* hidden : {LabelFile, LabelIndex, LabelSize}) hidden->hide();
  const QString none = QStringLiteral("N/A");
  LabelFile1 = MakeLabel(this, "LabelFile1", none, QRect(12, 398, 520, 15));
  LabelIndex1 = MakeLabel(this, "LabelIndex1", none, QRect(12, 414, 520, 15));
  LabelSize1 = MakeLabel(this, "LabelSize1", none, QRect(12, 430, 520, 15));
  // Plain text, so a path is never interpreted as markup.
  LabelFile1->setTextFormat(Qt::PlainText);
  BtnOk = new QPushButton(QStringLiteral("OK"), this);
  BtnOk->setObjectName(QStringLiteral("BtnOk"));
  BtnOk->setGeometry(kClientWidth - 8 - 85, 408, 85, 28);
  BtnOk->setDefault(true);
  BtnSysClose->setToolTip(QStringLiteral("Close"));
  connect(BtnOk, &QPushButton::clicked, this, &QWidget::close);
  m_shadow = FormShadow::CreateFor(this, kShadowColour);
}

FrmPreview::~FrmPreview() = default;

void FrmPreview::Fill(const QString& caption, const QString& path, int frameIndex) {
  LabelCaption->setText(caption);
  // A path that is not a regular file marks the read as done without starting a worker, and the
  // lines keep N/A.
  if (!QFileInfo(path).isFile()) {
    m_readDone = true;
    return;
  }
  LabelFile1->setText(LabelFile->text() + QStringLiteral(": ") + path);
  LabelIndex1->setText(LabelIndex->text() + QStringLiteral(": ") + QString::number(frameIndex));

  // The guard drops a result that arrives after the window is destroyed, which happens when the
  // window is closed before the read ends.
  QPointer<FrmPreview> guard(this);
  const std::string file = path.toStdString();
  QThreadPool::globalInstance()->start([guard, file, frameIndex] {
    ReadResult result;
    Bitmap bitmap;
    ImageParams params;
    params.FrameIndex = frameIndex;
    try {
      result.Ok = ReadImageFile(bitmap, file, params, true);
    } catch (const std::exception&) {
      result.Ok = false;  // gone or unreadable since: an empty view, no message
    }
    if (result.Ok) {
      result.Width = params.SourceWidth > 0 ? params.SourceWidth : bitmap.Width();
      result.Height = params.SourceHeight > 0 ? params.SourceHeight : bitmap.Height();
      // Conversion also runs on the worker, so the GUI thread only hands the finished QImage to
      // the view.
      result.Image = BitmapToImage(bitmap);
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), [guard, result] {
      if (guard) guard->ShowRead(result);
    });
  });
}

void FrmPreview::ShowRead(const ReadResult& result) {
  // A failed read leaves the view empty and the size line at N/A, but still counts as done.
  if (result.Ok) {
    ImageView1->SetImage(result.Image);
    LabelSize1->setText(LabelSize->text() + QStringLiteral(": ") + QString::number(result.Width) +
                        QStringLiteral("x") + QString::number(result.Height));
  }
  m_readDone = true;
  Q_EMIT ReadFinished();
}

void FrmPreview::RunModal() {
  setWindowModality(Qt::ApplicationModal);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  // The local loop blocks the caller until Closed, while still delivering the result the worker
  // posts.
  QEventLoop loop;
  connect(this, &FrmPreview::Closed, &loop, &QEventLoop::quit);
  show();
  loop.exec();
}

void FrmPreview::closeEvent(QCloseEvent* event) {
  // Closed is emitted after the base handling, and it ends the loop in RunModal.
  FrameWindow::closeEvent(event);
  Q_EMIT Closed();
}

void ShowImagePreview(const QString& caption, const QString& path, int frameIndex,
                      const LanguageSection& section, const QFont& font) {
  FrmPreview window;
  window.setFont(font);
  // The font and the language section are applied before Fill, because Fill copies the text of the
  // hidden prefix labels.
  ApplyWindowSection(&window, section);
  window.Fill(caption, path, frameIndex);
  window.RunModal();
}

}  // namespace pictavo
