/*
 * Builds and drives the main window. The constructor creates every control at fixed pixel
 * positions in a set order: background, title strip, large buttons, list area, page setup,
 * document fields, progress panel, then hidden sources. It then connects signals to handlers and
 * runs FormCreate, which resolves the settings and language paths, loads settings, applies the
 * stored language, and sets up the image list and the shadow. FormClose runs at most once, whether
 * from closeEvent or the destructor. It saves settings before freeing the shadow and the donation
 * parts.
 */
#include "app/frm_pictavo.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QToolButton>
#include <QUrl>
#include <QWindow>

#include "app/art_loader.h"
#include "app/click_label.h"
#include "app/data_path.h"
#include "app/help_pages.h"
#include "app/icon_list.h"
#include "app/skin_painter.h"
#include "app/window_style.h"
#include "convert/page_setup.h"

namespace pictavo {

namespace {

// Creates a child of type T with its object name and geometry set. The parent owns it and deletes
// it along with the window.
template <typename T>
T* Make(QWidget* parent, const char* name, const QRect& geometry) {
  T* w = new T(parent);
  w->setObjectName(QString::fromLatin1(name));
  w->setGeometry(geometry);
  return w;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const QRect& geometry) {
  QLabel* label = Make<QLabel>(parent, name, geometry);
  label->setText(text);
  return label;
}

// All large buttons share y 34 and a size of 104 x 84, and x picks the slot: 352, 464, 576 and
// 688, 112 apart. The "large" dynamic property is something style sheet selectors can match.
QToolButton* MakeLargeButton(QWidget* parent, const char* name, const QString& text,
                             const QString& icon, int x) {
  QToolButton* button = Make<QToolButton>(parent, name, QRect(x, 34, 104, 84));
  button->setText(text);
  button->setIcon(LoadArtIcon(icon, QSize(40, 40)));
  button->setIconSize(QSize(40, 40));
  button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  button->setCursor(Qt::PointingHandCursor);
  button->setProperty("large", true);
  return button;
}

}  // namespace

FrmPictavo::FrmPictavo(const QString& settingsPath, const QString& languagesFolder, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      m_settingsPath(settingsPath),
      m_languagesFolder(languagesFolder) {
  setObjectName(QStringLiteral("FrmPictavo"));
  setWindowTitle(QStringLiteral("Pictavo"));
  // The size is fixed because every control below is placed at absolute coordinates inside
  // kClientWidth × kClientHeight.
  setFixedSize(kClientWidth, kClientHeight);
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(11);
  setFont(font);
  // The art resources are registered before the style sheet is set, because style sheets may name
  // artwork in them.
  EnsureArtResources();
  setStyleSheet(MainWindowStyleSheet());
  // ConnectHandlers needs every control to exist, and FormCreate runs with the handlers already
  // connected.
  CreateControls();
  ConnectHandlers();
  FormCreate();
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    // Centres the window on the primary screen's available area; without a primary screen the
    // window keeps its default position.
    move(screen->availableGeometry().center() - rect().center());
  }
}

// closeEvent may already have run FormClose; m_closed makes this second call do nothing.
FrmPictavo::~FrmPictavo() { FormClose(); }

void FrmPictavo::CreateControls() {
  // The background is created first so that each later sibling stacks above it.
  ImageBk = Make<QLabel>(this, "ImageBk", rect());
  QImage blank(size(), QImage::Format_RGB32);
  blank.fill(QColor(QRgb(kPaperColour)));
  // The window shows plain paper colour until DrawSkin paints a face onto this label.
  ImageBk->setPixmap(QPixmap::fromImage(blank));
  CreateTitleStrip();
  CreateLargeButtons();
  CreateListArea();
  CreatePageSetup();
  CreateDocumentInfo();
  CreateProgressPanel();
  CreateHiddenSources();
}

void FrmPictavo::CreateTitleStrip() {
  // The move strip spans the full width, 112 pixels high. The links and buttons created after it
  // stack above it and receive their own clicks.
  LabelMove = Make<ClickLabel>(this, "LabelMove", QRect(0, 0, kClientWidth, 112));
  Label13 = Make<ClickLabel>(this, "Label13", QRect(0, 0, 257, 113));
  LabelVer = MakeLabel(this, "LabelVer", QStringLiteral("Version "), QRect(98, 92, 160, 16));
  LabelVer->setProperty("onSkin", true);
  // The version text ignores the mouse, so a press on it reaches the move strip below.
  LabelVer->setAttribute(Qt::WA_TransparentForMouseEvents);

  ImageDonate = Make<ClickLabel>(this, "ImageDonate", QRect(520, 8, 16, 16));
  ImageDonate->setPixmap(LoadArtPixmap(QStringLiteral("donate"), QSize(16, 16)));
  LabelDonate = Make<ClickLabel>(this, "LabelDonate", QRect(539, 6, 108, 20));
  LabelDonate->setText(QStringLiteral("Make a donation"));
  ImageLanguage = Make<ClickLabel>(this, "ImageLanguage", QRect(654, 10, 18, 13));
  LabelLanguage = Make<ClickLabel>(this, "LabelLanguage", QRect(676, 6, 72, 20));
  LabelLanguage->setText(QStringLiteral(" Language"));
  // All four links start hidden. The language pair is shown right after this loop, and the
  // donation pair is shown in FormCreate.
  for (ClickLabel* link : {ImageDonate, LabelDonate, ImageLanguage, LabelLanguage}) {
    link->setCursor(Qt::PointingHandCursor);
    link->setProperty("link", true);
    link->hide();
  }
  ImageLanguage->show();
  LabelLanguage->show();

  BtnSysMinSize = Make<QToolButton>(this, "BtnSysMinSize", QRect(752, 4, 26, 20));
  BtnSysMinSize->setIcon(LoadArtIcon(QStringLiteral("sys_min"), QSize(12, 12)));
  BtnSysMinSize->setToolTip(QStringLiteral("最小化"));
  BtnSysClose = Make<QToolButton>(this, "BtnSysClose", QRect(780, 4, 26, 20));
  BtnSysClose->setIcon(LoadArtIcon(QStringLiteral("sys_close"), QSize(12, 12)));
  BtnSysClose->setToolTip(QStringLiteral("关闭"));
  for (QToolButton* b : {BtnSysMinSize, BtnSysClose}) {
    b->setIconSize(QSize(12, 12));
    b->setProperty("system", true);
    // The system buttons take no focus, so clicking them leaves keyboard focus where it was.
    b->setFocusPolicy(Qt::NoFocus);
  }

  PopupMenuLanguage = new QMenu(this);
  PopupMenuLanguage->setObjectName(QStringLiteral("PopupMenuLanguage"));
}

void FrmPictavo::CreateLargeButtons() {
  BtnOpenFiles = MakeLargeButton(this, "BtnOpenFiles", QStringLiteral("选择图片"),
                                 QStringLiteral("add_images"), 352);
  BtnOpenFolder = MakeLargeButton(this, "BtnOpenFolder", QStringLiteral("打开文件夹"),
                                  QStringLiteral("open_folder"), 464);
  BtnConvert = MakeLargeButton(this, "BtnConvert", QStringLiteral("开始转换"),
                               QStringLiteral("convert"), 576);
  BtnHelp = MakeLargeButton(this, "BtnHelp", QStringLiteral("帮 助"), QStringLiteral("help"), 688);
}

void FrmPictavo::CreateListArea() {
  LabelImage = MakeLabel(this, "LabelImage", QStringLiteral("图片文件"), QRect(30, 138, 64, 20));
  LabelImage->setProperty("heading", true);
  BtnAscend = Make<QToolButton>(this, "BtnAscend", QRect(107, 138, 22, 20));
  BtnAscend->setIcon(LoadArtIcon(QStringLiteral("sort_ascend"), QSize(16, 16)));
  BtnAscend->setToolTip(QStringLiteral("升序排序"));
  BtnDescend = Make<QToolButton>(this, "BtnDescend", QRect(133, 138, 22, 20));
  BtnDescend->setIcon(LoadArtIcon(QStringLiteral("sort_descend"), QSize(16, 16)));
  BtnDescend->setToolTip(QStringLiteral("降序排序"));
  for (QToolButton* b : {BtnAscend, BtnDescend}) {
    b->setIconSize(QSize(16, 16));
    b->setProperty("small", true);
  }
  // An empty styled frame that marks out the list's area.
  RzPanel1 = Make<QFrame>(this, "RzPanel1", QRect(28, 162, 440, 316));
  RzPanel1->setFrameShape(QFrame::StyledPanel);

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  // Each action gets an object name, so it can be found by name like the widgets.
  auto item = [this](const char* name, const QString& text) {
    QAction* action = PopupMenu1->addAction(text);
    action->setObjectName(QString::fromLatin1(name));
    return action;
  };
  PM_Prev = item("PM_Prev", QStringLiteral("预览"));
  PopupMenu1->addSeparator();
  PM_R90 = item("PM_R90", QStringLiteral("顺时针旋转90"));
  PM_R270 = item("PM_R270", QStringLiteral("逆时针旋转90"));
  PopupMenu1->addSeparator();
  PM_SelAll = item("PM_SelAll", QStringLiteral("全部选择"));
  PM_SelBack = item("PM_SelBack", QStringLiteral("反向选择"));
  PM_SelNone = item("PM_SelNone", QStringLiteral("全部不选"));
  PopupMenu1->addSeparator();
  PM_Paste = item("PM_Paste", QStringLiteral("粘贴"));
  PopupMenu1->addSeparator();
  PM_DelSel = item("PM_DelSel", QStringLiteral("从列表中删除选择的图片"));
  PM_DelAll = item("PM_DelAll", QStringLiteral("清空列表"));
  PopupMenu1->addSeparator();
  PM_Pro = item("PM_Pro", QStringLiteral("属性"));

  // The text is filled in by UpdateCountLabel.
  LabelInfo = MakeLabel(this, "LabelInfo", QString(), QRect(24, 491, 620, 20));
  LabelInfo->setProperty("onSkin", true);
}

void FrmPictavo::CreatePageSetup() {
  constexpr int kLabelX = 484;
  constexpr int kLabelW = 74;
  constexpr int kControlX = 562;
  constexpr int kRowH = 22;
  constexpr int kSecondLabelX = 636;
  constexpr int kSecondControlX = 715;
  // Rows are 25 pixels apart from y 166: row 0 at 166, row 3 at 241, row 6 at 316.
  auto rowY = [](int row) { return 166 + row * 25; };
  auto label = [&](const char* name, const QString& text, int x, int row, int width) {
    QLabel* l = MakeLabel(this, name, text, QRect(x, rowY(row), width, kRowH));
    l->setProperty("field", true);
    return l;
  };

  LabelPDF = MakeLabel(this, "LabelPDF", QStringLiteral("PDF文件"), QRect(kLabelX, 136, 200, 20));
  LabelPDF->setProperty("heading", true);
  RzSeparator1 = Make<QFrame>(this, "RzSeparator1", QRect(kLabelX, 158, 301, 2));
  RzSeparator1->setFrameShape(QFrame::HLine);

  LabelPaper = label("LabelPaper", QStringLiteral("页面大小："), kLabelX, 0, kLabelW);
  ComboBoxSize = Make<QComboBox>(this, "ComboBoxSize", QRect(kControlX, rowY(0), 223, kRowH));
  // The scale takes the landscape row, which the own-size entry hides.
  LabelScale = label("LabelScale", QStringLiteral("比例："), kLabelX, 2, kLabelW);
  SpinEditScale = Make<QSpinBox>(this, "SpinEditScale", QRect(kControlX, rowY(2), 70, kRowH));
  SpinEditScale->setRange(1, 100);
  SpinEditScale->setSingleStep(10);
  SpinEditScale->setValue(100);
  // The scale pair starts hidden, and the landscape pair in the same row shows instead.
  LabelScale->hide();
  SpinEditScale->hide();

  LabelWidth = label("LabelWidth", QStringLiteral("页面宽度："), kLabelX, 1, kLabelW);
  SpinEditWidth = Make<QSpinBox>(this, "SpinEditWidth", QRect(kControlX, rowY(1), 70, kRowH));
  LabelHeight = label("LabelHeight", QStringLiteral("页面高度："), kSecondLabelX, 1, 77);
  SpinEditHeight =
      Make<QSpinBox>(this, "SpinEditHeight", QRect(kSecondControlX, rowY(1), 70, kRowH));
  for (QSpinBox* s : {SpinEditWidth, SpinEditHeight}) {
    s->setRange(1, 10000);
    s->setSingleStep(5);
  }
  // These starting values are what the fields hold until LoadSettings runs in FormCreate.
  SpinEditWidth->setValue(800);
  SpinEditHeight->setValue(600);

  LabelLandscape = label("LabelLandscape", QStringLiteral("横向页面："), kLabelX, 2, kLabelW);
  CheckBoxHor = Make<QCheckBox>(this, "CheckBoxHor", QRect(kControlX, rowY(2), 60, kRowH));
  LabelNum = label("LabelNum", QStringLiteral("页码："), kSecondLabelX, 2, 77);
  CheckBoxNum = Make<QCheckBox>(this, "CheckBoxNum", QRect(kSecondControlX, rowY(2), 60, kRowH));

  LabelMargin = label("LabelMargin", QStringLiteral("页边距："), kLabelX, 3, kLabelW);
  SpinEditMargin =
      Make<QDoubleSpinBox>(this, "SpinEditMargin", QRect(kControlX, rowY(3), 70, kRowH));
  SpinEditMargin->setRange(0, 10);
  SpinEditMargin->setSingleStep(0.5);
  SpinEditMargin->setDecimals(1);
  SpinEditMargin->setValue(0);
  SpinEditMargin->setSuffix(QStringLiteral(" cm"));
  LabelQuality = label("LabelQuality", QStringLiteral("图像质量："), kSecondLabelX, 3, 77);
  SpinEditQuality =
      Make<QSpinBox>(this, "SpinEditQuality", QRect(kSecondControlX, rowY(3), 70, kRowH));
  SpinEditQuality->setRange(0, 100);
  SpinEditQuality->setSingleStep(10);
  SpinEditQuality->setValue(100);
  SpinEditQuality->setSuffix(QStringLiteral(" %"));

  Labelcompress = label("Labelcompress", QStringLiteral("压缩方式："), kLabelX, 4, kLabelW);
  ComboBoxCop = Make<QComboBox>(this, "ComboBoxCop", QRect(kControlX, rowY(4), 223, kRowH));
  // Index 4 is "JPEG" and index 7 is "Original data".
  ComboBoxCop->addItems({QStringLiteral("UNCOMPRESSED"), QStringLiteral("RLE"),
                         QStringLiteral("G4FAX (black & white)"),
                         QStringLiteral("G3FAX2D (black & white)"), QStringLiteral("JPEG"),
                         QStringLiteral("LZW"), QStringLiteral("Flate (lossless)"),
                         QStringLiteral("Original data")});
  // -1 leaves the combo box with no entry selected.
  ComboBoxCop->setCurrentIndex(-1);

  LabelPos = label("LabelPos", QStringLiteral("图片位置："), kLabelX, 5, kLabelW);
  ComboBoxPos = Make<QComboBox>(this, "ComboBoxPos", QRect(kControlX, rowY(5), 223, kRowH));
  ComboBoxPos->addItems(
      {QStringLiteral("左 - 上"), QStringLiteral("中 - 上"), QStringLiteral("右 - 上"),
       QStringLiteral("左 - 中"), QStringLiteral("中 - 中"), QStringLiteral("右 - 中"),
       QStringLiteral("左 - 下"), QStringLiteral("中 - 下"), QStringLiteral("右 - 下")});
  // Index 4 is the centre entry of the 3 x 3 grid of positions.
  ComboBoxPos->setCurrentIndex(4);

  LabelMerge = label("LabelMerge", QStringLiteral("合并图片："), kLabelX, 6, kLabelW);
  ComboBoxMerge = Make<QComboBox>(this, "ComboBoxMerge", QRect(kControlX, rowY(6), 223, kRowH));
  // The merge choices are listed in the order MergeEntries returns them, so an index into this
  // combo box is a position in that list.
  for (const std::string& entry : MergeEntries()) {
    ComboBoxMerge->addItem(QString::fromStdString(entry));
  }
  ComboBoxMerge->setCurrentIndex(0);

  BtnPrev = Make<QPushButton>(this, "BtnPrev", QRect(kControlX, 341, 223, 24));
  BtnPrev->setText(QStringLiteral("效果预览"));
  BtnPrev->setIcon(LoadArtIcon(QStringLiteral("preview"), QSize(16, 16)));
  BtnPrev->setCursor(Qt::PointingHandCursor);

  // A typed number counts when it is complete: "1000" typed into the width
  // field must not pass through 1, 10 and 100, which would reset the margin.
  for (QAbstractSpinBox* spin : std::initializer_list<QAbstractSpinBox*>{
           SpinEditWidth, SpinEditHeight, SpinEditScale, SpinEditMargin, SpinEditQuality}) {
    spin->setKeyboardTracking(false);
  }
  for (QComboBox* combo : {ComboBoxSize, ComboBoxCop, ComboBoxPos, ComboBoxMerge}) {
    // Up to 16 entries show in a drop-down before it scrolls.
    combo->setMaxVisibleItems(16);
  }
}

void FrmPictavo::CreateDocumentInfo() {
  // The lambda sets both member pointers through references. Rows sit 25 pixels apart from y 374,
  // in the same label and control columns as the page setup.
  auto row = [this](const char* labelName, const QString& text, const char* editName, int y,
                    QLabel*& label, QLineEdit*& edit) {
    label = MakeLabel(this, labelName, text, QRect(484, y, 74, 22));
    label->setProperty("field", true);
    edit = Make<QLineEdit>(this, editName, QRect(562, y, 223, 22));
  };
  row("LabelTitle", QStringLiteral("标题："), "EditTitle", 374, LabelTitle, EditTitle);
  row("LabelAuthor", QStringLiteral("作者："), "EditAuthor", 399, LabelAuthor, EditAuthor);
  row("LabelSubject", QStringLiteral("主题："), "EditSubject", 424, LabelSubject, EditSubject);
  row("Labelkeyword", QStringLiteral("关键字："), "EditKeywords", 449, Labelkeyword, EditKeywords);
}

void FrmPictavo::CreateProgressPanel() {
  // The panel lies over the list area and starts hidden.
  PanelState = Make<QFrame>(this, "PanelState", QRect(112, 278, 271, 52));
  // The children of PanelState are placed in the panel's own coordinates.
  Image2 = Make<QLabel>(PanelState, "Image2", QRect(0, 0, 271, 52));
  Image2->setPixmap(LoadArtPixmap(QStringLiteral("progress_panel"), QSize(271, 52)));
  LabelWait = MakeLabel(PanelState, "LabelWait", QString(), QRect(14, 7, 243, 18));
  RzProgressBar1 = Make<QProgressBar>(PanelState, "RzProgressBar1", QRect(14, 29, 243, 13));
  RzProgressBar1->setTextVisible(false);
  PanelState->hide();
}

void FrmPictavo::CreateHiddenSources() {
  // Each rendered face is kept as the pixmap of a hidden label the size of the face.
  auto face = [this](const char* name, const QString& art, QSize size) {
    QLabel* label = Make<QLabel>(this, name, QRect(QPoint(0, 0), size));
    label->setPixmap(QPixmap::fromImage(RenderArt(art, size)));
    label->hide();
    return label;
  };
  ImageFaceCN = face("ImageFaceCN", QStringLiteral("face_cn"), QSize(300, 200));
  ImageFaceEN = face("ImageFaceEN", QStringLiteral("face_en"), QSize(300, 200));
  ImageFaceFrm = face("ImageFaceFrm", QStringLiteral("face_frame"), QSize(100, 100));

  // The dialogs are created once here with the window as parent; the save dialog adds ".pdf" when
  // a name is typed without it.
  OpenImageDialog1 = new QFileDialog(this);
  OpenImageDialog1->setObjectName(QStringLiteral("OpenImageDialog1"));
  OpenImageDialog1->setFileMode(QFileDialog::ExistingFiles);
  SaveDialog1 = new QFileDialog(this);
  SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
  SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
  SaveDialog1->setDefaultSuffix(QStringLiteral("pdf"));
  SaveDialog1->setNameFilter(QStringLiteral("PDF (*.pdf)"));

  // The flag icon list uses 18 x 13, the same size as ImageLanguage.
  ImageList1 = new IconList(QSize(16, 16), this);
  ImageList1->setObjectName(QStringLiteral("ImageList1"));
  ImageListLanguage = new IconList(QSize(18, 13), this);
  ImageListLanguage->setObjectName(QStringLiteral("ImageListLanguage"));
}

void FrmPictavo::ConnectHandlers() {
  // The move starts on press rather than click, so the drag begins at once.
  connect(LabelMove, &ClickLabel::pressed, this, &FrmPictavo::LabelMoveMouseDown);
  // The logo label lies over the move strip and only adds a hint.
  connect(Label13, &ClickLabel::pressed, this, &FrmPictavo::LabelMoveMouseDown);
  connect(BtnSysMinSize, &QToolButton::clicked, this, &FrmPictavo::BtnSysMinSizeClick);
  connect(BtnSysClose, &QToolButton::clicked, this, &FrmPictavo::BtnSysCloseClick);
  connect(BtnHelp, &QToolButton::clicked, this, &FrmPictavo::BtnHelpClick);
  connect(BtnConvert, &QToolButton::clicked, this, &FrmPictavo::BtnConvertClick);
  connect(BtnPrev, &QPushButton::clicked, this, &FrmPictavo::BtnPrevClick);
  // The language and donation links act on clicked, so a release inside the label is needed,
  // unlike the move strip.
  connect(LabelLanguage, &ClickLabel::clicked, this, &FrmPictavo::LabelLanguageClick);
  connect(ImageLanguage, &ClickLabel::clicked, this, &FrmPictavo::LabelLanguageClick);
  connect(LabelDonate, &ClickLabel::clicked, this, &FrmPictavo::LabelDonateClick);
  connect(ImageDonate, &ClickLabel::clicked, this, &FrmPictavo::LabelDonateClick);

  // The size combo and the landscape box share one handler; width, height and margin share
  // another.
  connect(ComboBoxSize, &QComboBox::currentIndexChanged, this, &FrmPictavo::ComboBoxSizeChange);
  connect(CheckBoxHor, &QCheckBox::clicked, this, &FrmPictavo::ComboBoxSizeChange);
  connect(SpinEditWidth, &QSpinBox::valueChanged, this, &FrmPictavo::SpinEditWidthChange);
  connect(SpinEditHeight, &QSpinBox::valueChanged, this, &FrmPictavo::SpinEditWidthChange);
  // With keyboard tracking off, a typed number reaches these handlers only once it is complete.
  connect(SpinEditMargin, &QDoubleSpinBox::valueChanged, this, &FrmPictavo::SpinEditWidthChange);
  connect(SpinEditScale, &QSpinBox::valueChanged, this, &FrmPictavo::SpinEditScaleChange);
  connect(ComboBoxPos, &QComboBox::currentIndexChanged, this, &FrmPictavo::ComboBoxPosChange);
  connect(ComboBoxMerge, &QComboBox::currentIndexChanged, this, &FrmPictavo::ComboBoxPosChange);
  connect(CheckBoxNum, &QCheckBox::clicked, this, &FrmPictavo::CheckBoxNumClick);
}

void FrmPictavo::FormCreate() {
  // An empty constructor argument falls back to the default location.
  if (m_settingsPath.isEmpty()) m_settingsPath = DefaultSettingsPath();
  if (m_languagesFolder.isEmpty()) m_languagesFolder = DataPath(QStringLiteral("Languages"));
  ImageDonate->show();
  LabelDonate->show();
  CreateDonation();
  FillPageSizeList();
  LoadSettings();
  BuildLanguageMenu(m_languagesFolder);
  // The stored language name is looked up among the menu items built from the languages folder. A
  // name with no matching item leaves the language unapplied.
  if (QAction* item = FindLanguageItem(m_languageName)) {
    // The item's int data is passed to ApplyLanguage as its second argument.
    ApplyLanguage(m_languageName, item->data().toInt());
  }
  // This runs after the language is applied, so the count text comes from the loaded messages.
  UpdateCountLabel();
  CreateImageList();
  CreateShadow();
}

void FrmPictavo::closeEvent(QCloseEvent* event) {
  FormClose();
  QWidget::closeEvent(event);
}

void FrmPictavo::FormClose() {
  // closeEvent and the destructor both call this method; the flag makes the steps run once, so
  // settings are saved once.
  if (m_closed) return;
  m_closed = true;
  ConvertFormClose();
  // Conversion-side cleanup runs before the settings are saved.
  SaveSettings();
  FreeShadow();
  FreeDonation();
}

void FrmPictavo::showEvent(QShowEvent* event) {
  // The shadow follows the window being shown and hidden.
  ShadowVisibilityChanged(true);
  QWidget::showEvent(event);
}

void FrmPictavo::hideEvent(QHideEvent* event) {
  ShadowVisibilityChanged(false);
  QWidget::hideEvent(event);
}

void FrmPictavo::LabelMoveMouseDown() {
  // windowHandle is null until the window has a native handle, and then a press does nothing.
  if (QWindow* handle = windowHandle()) handle->startSystemMove();
}

void FrmPictavo::BtnSysMinSizeClick() { showMinimized(); }

void FrmPictavo::BtnSysCloseClick() { close(); }

void FrmPictavo::BtnHelpClick() {
  // The help page is chosen from the language name, then resolved like any other shipped data.
  OpenDocument(DataPath(QString::fromStdString(HelpPageFor(m_languageName.toStdString()))));
}

void FrmPictavo::DrawSkin(const QImage& face) {
  // The canvas matches the background label and is filled with paper colour, so any area the skin
  // leaves unpainted stays plain.
  QImage canvas(ImageBk->size(), QImage::Format_RGB32);
  canvas.fill(QColor(QRgb(kPaperColour)));
  PaintSkin(canvas, face);
  ImageBk->setPixmap(QPixmap::fromImage(canvas));
  // The window shape comes from SkinWindowRegion, the same region FrameWindow uses.
  setMask(SkinWindowRegion(width(), height()));
}

void FrmPictavo::UpdateCountLabel() {
  const int count = m_images.Count();
  // The "%1" in MS_Total becomes the count, for example "3". MS_Tip1 follows when the list is
  // empty and MS_Tip2 otherwise.
  const std::string total =
      FillPlaceholder(m_messages.Text("MS_Total"), "%1", std::to_string(count));
  LabelInfo->setText(QString::fromStdString(total) + QLatin1Char(' ') +
                     Msg(count > 0 ? QStringLiteral("MS_Tip2") : QStringLiteral("MS_Tip1")));
}

QString FrmPictavo::DataPath(const QString& relative) {
  // Data is looked for beside the executable first; PICTAVO_DATA_DIR is the last fallback in
  // FindDataPath.
  return FindDataPath(QCoreApplication::applicationDirPath(), relative,
                      QStringLiteral(PICTAVO_DATA_DIR));
}

}  // namespace pictavo
