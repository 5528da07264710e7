#include "donate/frm_donate_msg.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSvgRenderer>
#include <QTimer>
#include <algorithm>

// Resources of a static library must be pulled in by name, outside any namespace.
static void InitDonateResources() { Q_INIT_RESOURCE(donate); }

namespace pictavo {

namespace {

constexpr int kClientWidth = 584;
constexpr int kClientHeight = 200;
constexpr int kTextLeft = 178;
const QColor kMaroon(0x80, 0x00, 0x00);

// Renders into size times ratio physical pixels but records the ratio, so the pixmap lays out at
// size logical pixels and stays sharp on dense screens; e.g. 16 by 16 at ratio 2 gives 32 by 32
// pixels. The transparent fill replaces the pixmap's undefined initial content wherever the SVG
// draws nothing.
QPixmap RenderSvg(const QString& path, QSize size, qreal ratio) {
  QPixmap pixmap(size * ratio);
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  QSvgRenderer renderer(path);
  QPainter painter(&pixmap);
  renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
  return pixmap;
}

// The label is created with parent as its Qt parent, so the parent deletes it.
QLabel* PlainLabel(QWidget* parent, const char* name, QRect geometry) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  // Texts may come from the service: never let it put markup or links here.
  label->setTextFormat(Qt::PlainText);
  label->setGeometry(geometry);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return label;
}

}  // namespace

// m_texts is kept as a reference, so texts must outlive the dialog; openPage is moved into the
// member.
FrmDonateMsg::FrmDonateMsg(const QString& language, const DonateTexts& texts, int seconds,
                           bool strict, DonationPageOpener openPage, QWidget* parent)
    : QDialog(parent),
      m_language(language),
      m_texts(texts),
      m_seconds(seconds),
      m_strict(strict),
      m_openPage(std::move(openPage)) {
  // Must run before CreateControls renders the :/donate SVGs, or there is nothing for the renderer
  // to load.
  InitDonateResources();
  setObjectName(QStringLiteral("FrmDonateMsg"));
  setModal(true);
  // CustomizeWindowHint with only the title hint leaves no system menu or close button; outside
  // strict mode both are added back.
  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (!strict) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  setWindowFlags(flags);
  setFixedSize(kClientWidth, kClientHeight);
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  white.setColor(QPalette::WindowText, QColor(0x20, 0x20, 0x20));
  setPalette(white);
  setAutoFillBackground(true);
  CreateControls();

  setWindowTitle(Text(DonateText::WindowCaption));
  LabelHello->setText(Text(DonateText::Hello));
  LabelMsg1->setText(Text(DonateText::Message));
  LabelMsg2->setText(Text(DonateText::Note));
  BtnDonate->setText(Text(DonateText::DonateCaption));
  BtnDonated->setText(
      QStringLiteral("%1 (%2)").arg(Text(DonateText::DonatedCaption)).arg(m_seconds));
  PlaceButtons();
  // Started last, once every text is in place, so the first tick follows an already filled window.
  Timer1->start();
}

void FrmDonateMsg::PlaceButtons() {
  // Captions differ in length between languages; the countdown only shortens them.
  const int donatedWidth =
      std::max(160, BtnDonated->fontMetrics().horizontalAdvance(BtnDonated->text()) + 32);
  QFont bold = BtnDonate->font();  // its style sheet makes it bold once polished
  bold.setBold(true);
  const int donateWidth =
      std::max(120, QFontMetrics(bold).horizontalAdvance(BtnDonate->text()) + 16 + 40);
  // A 14 px margin on the right matches the picture's 14 px margin on the left.
  const int right = kClientWidth - 14;
  BtnDonated->setGeometry(right - donatedWidth, 162, donatedWidth, 28);
  BtnDonate->setGeometry(right - donatedWidth - 8 - donateWidth, 162, donateWidth, 28);
}

// Lays out the controls in fixed pixels for the fixed client size: the picture sits at x 14 and is
// 150 wide, and the text column starts at kTextLeft 178. The labels stack at y 14, 42 and 116, and
// the buttons are placed later by PlaceButtons.
void FrmDonateMsg::CreateControls() {
  const qreal ratio = devicePixelRatioF();
  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setGeometry(14, 12, 150, 176);
  // Rendered at the label's own size and the widget's device ratio, so the picture fills the label
  // exactly.
  Image1->setPixmap(RenderSvg(QStringLiteral(":/donate/picture.svg"), Image1->size(), ratio));

  LabelHello = PlainLabel(this, "LabelHello", QRect(kTextLeft, 14, 393, 24));
  QFont hello(QStringLiteral("Tahoma"));
  hello.setPixelSize(16);
  hello.setBold(true);
  LabelHello->setFont(hello);

  QFont body(QStringLiteral("Tahoma"));
  body.setPixelSize(12);
  LabelMsg1 = PlainLabel(this, "LabelMsg1", QRect(kTextLeft, 42, 393, 71));
  LabelMsg1->setWordWrap(true);
  LabelMsg1->setFont(body);
  LabelMsg2 = PlainLabel(this, "LabelMsg2", QRect(kTextLeft, 116, 393, 45));
  LabelMsg2->setWordWrap(true);
  LabelMsg2->setFont(body);
  QPalette maroon = LabelMsg2->palette();
  maroon.setColor(QPalette::WindowText, kMaroon);
  LabelMsg2->setPalette(maroon);

  BtnDonate = new QPushButton(this);
  BtnDonate->setObjectName(QStringLiteral("BtnDonate"));
  BtnDonate->setIcon(QIcon(RenderSvg(QStringLiteral(":/donate/button.svg"), QSize(16, 16), ratio)));
  BtnDonate->setIconSize(QSize(16, 16));
  BtnDonate->setCursor(Qt::PointingHandCursor);
  BtnDonate->setStyleSheet(QStringLiteral(
      "QPushButton { color: white; font-weight: bold; border: 1px solid #b8541a;"
      " border-radius: 4px; padding: 0 10px;"
      " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffa040, stop:1 #ef6c00); }"
      "QPushButton:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
      " stop:0 #ffb566, stop:1 #f57c00); }"
      "QPushButton:pressed { background: #d35400; }"));

  BtnDonated = new QPushButton(this);
  BtnDonated->setObjectName(QStringLiteral("BtnDonated"));
  // Starts disabled: it is the only way to accept, and enabling it is also what lets reject close
  // the window.
  BtnDonated->setEnabled(false);
  BtnDonated->setStyleSheet(QStringLiteral(
      "QPushButton { color: #333333; border: 1px solid #b9b9b9; border-radius: 4px;"
      " padding: 0 10px; background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
      " stop:0 #ffffff, stop:1 #ececec); }"
      "QPushButton:hover { border-color: #8a8a8a; }"
      "QPushButton:disabled { color: #9a9a9a; background: #f4f4f4; border-color: #dddddd; }"));

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  // One tick per second; Timer1Timer counts m_seconds down on each tick.
  Timer1->setInterval(1000);

  connect(Timer1, &QTimer::timeout, this, &FrmDonateMsg::Timer1Timer);
  connect(BtnDonate, &QPushButton::clicked, this, &FrmDonateMsg::BtnDonateClick);
  connect(BtnDonated, &QPushButton::clicked, this, &FrmDonateMsg::BtnDonatedClick);
}

// Converts the language to std::string and looks it up on every call, so a text replaced in the
// borrowed table shows at the next lookup, such as the next tick. The stored UTF-8 is decoded by
// fromStdString.
QString FrmDonateMsg::Text(DonateText id) const {
  return QString::fromStdString(m_texts.Text(m_language.toStdString(), id));
}

// Decrements before testing. With seconds 3 the captions read (2) and then (1), and the third tick
// shows the bare caption and enables the button. A count of 1 or less enables the button on the
// first tick.
void FrmDonateMsg::Timer1Timer() {
  --m_seconds;
  if (m_seconds > 0) {
    BtnDonated->setText(
        QStringLiteral("%1 (%2)").arg(Text(DonateText::DonatedCaption)).arg(m_seconds));
    return;
  }
  Timer1->stop();
  BtnDonated->setEnabled(true);
  BtnDonated->setText(Text(DonateText::DonatedCaption));
}

// The click is recorded whether or not an opener was given, so strict mode accepts afterwards
// either way.
void FrmDonateMsg::BtnDonateClick() {
  m_donateClicked = true;
  if (m_openPage) m_openPage(m_language);
}

// Outside strict mode any click accepts. In strict mode, before "Donate" was clicked, it shows the
// reminder box and leaves the window open.
void FrmDonateMsg::BtnDonatedClick() {
  if (!m_strict || m_donateClicked) {
    accept();
    return;
  }
  QMessageBox::information(this, Text(DonateText::BoxTitle), Text(DonateText::PressDonateFirst));
}

// Once the countdown has enabled the button, a close here ends the window rejected, so
// ShowDonationWindow returns false.
void FrmDonateMsg::reject() {
  // Escape, the close button and the system menu all end here.
  if (!BtnDonated->isEnabled()) return;
  QDialog::reject();
}

// The window lives on the stack for this call only. The parent's screen, or else the primary
// screen, supplies the centre; with no screen the window keeps its default position.
bool ShowDonationWindow(const QString& language, int seconds, bool strict, const DonateTexts& texts,
                        const DonationPageOpener& openPage, QWidget* parent) {
  FrmDonateMsg window(language, texts, seconds, strict, openPage, parent);
  if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
    QRect frame = window.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
  }
  // exec runs a local event loop until accept or an allowed reject ends it.
  return window.exec() == QDialog::Accepted;
}

}  // namespace pictavo
