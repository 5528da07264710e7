#pragma once

#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <vector>

#include "app/click_label.h"
#include "app/icon_list.h"
#include "app/language_pack.h"
#include "convert/conversion_result.h"
#include "convert/conversion_settings.h"
#include "donate/donate_en.h"
#include "imagelist/image_list.h"
#include "imagelist/widgets/thumb_grid.h"

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFileDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QToolButton;
class QPoint;

namespace pictavo {

class ConversionRunner;
class FormShadow;
class FrmPreviewPDF;
struct LayoutPreviewInput;

// The main window: borderless, skinned, 812 x 516. Controls are public and
// carry their component names as objectName, so language packs and the
// handlers of the other subsystems can address them.
class FrmPictavo : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kClientWidth = 812;
  static constexpr int kClientHeight = 516;

  // settingsPath empty: the usual settings location; languagesFolder empty:
  // DataPath("Languages"). Tests pass their own.
  explicit FrmPictavo(const QString& settingsPath = QString(),
                      const QString& languagesFolder = QString(), QWidget* parent = nullptr);
  ~FrmPictavo() override;

  // Background and title strip.
  QLabel* ImageBk = nullptr;
  ClickLabel* LabelMove = nullptr;
  ClickLabel* Label13 = nullptr;
  QLabel* LabelVer = nullptr;
  ClickLabel* ImageDonate = nullptr;
  ClickLabel* LabelDonate = nullptr;
  ClickLabel* ImageLanguage = nullptr;
  ClickLabel* LabelLanguage = nullptr;
  QToolButton* BtnSysMinSize = nullptr;
  QToolButton* BtnSysClose = nullptr;
  QMenu* PopupMenuLanguage = nullptr;

  // Large buttons.
  QToolButton* BtnOpenFiles = nullptr;
  QToolButton* BtnOpenFolder = nullptr;
  QToolButton* BtnConvert = nullptr;
  QToolButton* BtnHelp = nullptr;

  // Image list area; the grid itself goes into RzPanel1.
  QLabel* LabelImage = nullptr;
  QToolButton* BtnAscend = nullptr;
  QToolButton* BtnDescend = nullptr;
  QFrame* RzPanel1 = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction* PM_Prev = nullptr;
  QAction* PM_R90 = nullptr;
  QAction* PM_R270 = nullptr;
  QAction* PM_SelAll = nullptr;
  QAction* PM_SelBack = nullptr;
  QAction* PM_SelNone = nullptr;
  QAction* PM_Paste = nullptr;
  QAction* PM_DelSel = nullptr;
  QAction* PM_DelAll = nullptr;
  QAction* PM_Pro = nullptr;

  // Status line.
  QLabel* LabelInfo = nullptr;

  // Page setup.
  QLabel* LabelPDF = nullptr;
  QFrame* RzSeparator1 = nullptr;
  QLabel* LabelPaper = nullptr;
  QComboBox* ComboBoxSize = nullptr;
  QLabel* LabelLandscape = nullptr;
  QCheckBox* CheckBoxHor = nullptr;
  QLabel* LabelWidth = nullptr;
  QSpinBox* SpinEditWidth = nullptr;
  QLabel* LabelHeight = nullptr;
  QSpinBox* SpinEditHeight = nullptr;
  QLabel* LabelScale = nullptr;
  QSpinBox* SpinEditScale = nullptr;
  QLabel* LabelMargin = nullptr;
  QDoubleSpinBox* SpinEditMargin = nullptr;
  QLabel* LabelNum = nullptr;
  QCheckBox* CheckBoxNum = nullptr;
  QLabel* Labelcompress = nullptr;
  QComboBox* ComboBoxCop = nullptr;
  QLabel* LabelQuality = nullptr;
  QSpinBox* SpinEditQuality = nullptr;
  QLabel* LabelPos = nullptr;
  QComboBox* ComboBoxPos = nullptr;
  QLabel* LabelMerge = nullptr;
  QComboBox* ComboBoxMerge = nullptr;
  QPushButton* BtnPrev = nullptr;

  // Document information.
  QLabel* LabelTitle = nullptr;
  QLineEdit* EditTitle = nullptr;
  QLabel* LabelAuthor = nullptr;
  QLineEdit* EditAuthor = nullptr;
  QLabel* LabelSubject = nullptr;
  QLineEdit* EditSubject = nullptr;
  QLabel* Labelkeyword = nullptr;
  QLineEdit* EditKeywords = nullptr;

  // Progress panel, hidden until adding or converting runs.
  QFrame* PanelState = nullptr;
  QLabel* Image2 = nullptr;
  QLabel* LabelWait = nullptr;
  QProgressBar* RzProgressBar1 = nullptr;

  // Not visible: skin sources, dialogs, icon lists.
  QLabel* ImageFaceCN = nullptr;
  QLabel* ImageFaceEN = nullptr;
  QLabel* ImageFaceFrm = nullptr;
  QFileDialog* OpenImageDialog1 = nullptr;
  QFileDialog* SaveDialog1 = nullptr;
  IconList* ImageList1 = nullptr;
  IconList* ImageListLanguage = nullptr;

  ImageList& Images() { return m_images; }
  const ImageList& Images() const { return m_images; }

  // The page-setup controls and document information as a conversion reads them.
  ConversionSettings ReadConversionSettings() const;

  // The current language's text for a message key, else its built-in default.
  QString Msg(const QString& key) const;
  QString CurrentLanguageName() const { return m_languageName; }
  QString CurrentPackPath() const;
  QString SettingsPath() const { return m_settingsPath; }
  // The last folder images were added from.
  QString CurPath() const { return m_curPath; }
  void SetCurPath(const QString& folder) { m_curPath = folder; }
  // Data shipped with the program: next to the executable (build tree), else
  // the installed data folder. Returns the path even when nothing is there.
  static QString DataPath(const QString& relative);

  void UpdateCountLabel();
  // Redraws the layout preview when it is open.
  void RefreshLayoutPreview();
  // Own-size entry: the page size shown from the list's first image.
  void UpdateFirstImageSize();

  // Part of the language steps, public for the menu and tests.
  void ApplyLanguage(const QString& name, int flagIndex);
  // The face of the language is drawn onto ImageBk and the region set.
  void DrawSkin(const QImage& face);

  // Files named on the command line are added to the list.
  void AddCommandLinePaths(const QStringList& paths);

  // Image list (frm_pictavo_list.cpp).
  pictavo::ThumbGrid* ThumbGrid = nullptr;
  void BtnOpenFilesClick();
  void BtnOpenFolderClick();
  void PM_PasteClick();
  void PM_DelSelClick();
  void PM_DelAllClick();
  void PM_SelAllClick();
  void PM_SelBackClick();
  void PM_SelNoneClick();
  void PM_R90Click();
  void BtnAscendClick();
  void BtnDescendClick();
  void PM_ProClick();
  void PM_PrevClick();
  // The batch add of every add command: progress panel, path order, and the
  // count line at the end.
  void AddFiles(const QStringList& paths);
  // What the add-by-dialog command does with the files chosen.
  void AddChosenFiles(const QStringList& files);
  // What a drop of files from outside onto the grid does.
  void DropFiles(const QStringList& paths);
  void AddFolder(const QString& folder);
  bool Adding() const { return m_adding; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void CreateControls();
  void CreateTitleStrip();
  void CreateLargeButtons();
  void CreateListArea();
  void CreatePageSetup();
  void CreateDocumentInfo();
  void CreateProgressPanel();
  void CreateHiddenSources();
  void ConnectHandlers();
  void FormCreate();
  void FormClose();
  static QString DefaultSettingsPath();

  // Title strip.
  void LabelMoveMouseDown();
  void BtnSysMinSizeClick();
  void BtnSysCloseClick();
  void BtnHelpClick();

  // Page setup.
  void FillPageSizeList();
  void ComboBoxSizeChange();
  void SpinEditWidthChange();
  void SpinEditScaleChange();
  void ComboBoxPosChange();
  void CheckBoxNumClick();
  void SetSizeFields(int width, int height);

  // Settings file.
  void LoadSettings();
  void SaveSettings();

  // Language.
  void BuildLanguageMenu(const QString& folder);
  QAction* FindLanguageItem(const QString& name) const;
  void LanguageSelect(QAction* item);
  void LabelLanguageClick();

  // Image list (frm_pictavo_list.cpp).
  void CreateImageList();

  // Conversion, layout preview and shadow (frm_pictavo_convert.cpp).
  void BtnConvertClick();
  void BtnPrevClick();
  void CreateShadow();
  void FreeShadow();
  void ShadowVisibilityChanged(bool visible);
  // Conversion and layout preview internals (frm_pictavo_convert.cpp).
  void ConvertFormClose();
  void LockConversionControls();
  void RestoreConversionControls();
  void ConversionProgress(int done, int total);
  void ConversionFinished(const ConversionResult& result);
  LayoutPreviewInput ReadLayoutPreviewInput() const;
  ConversionRunner* m_runner = nullptr;
  QString m_outputPath;
  bool m_horWasEnabled = false;
  bool m_widthWasEnabled = false;
  bool m_heightWasEnabled = false;
  QPointer<FrmPreviewPDF> m_preview;
  QPointer<FormShadow> m_shadow;

  // Donation reminder (frm_pictavo_donate.cpp).
  void CreateDonation();
  void FreeDonation();
  void LabelDonateClick();

 public:
  // Called by the Convert command after its success box.
  void AfterSuccessfulConversion();

 private:
  ImageList m_images;
  QString m_settingsPath;
  QString m_languagesFolder;
  QString m_languageName;
  QString m_curPath;
  LanguageMessages m_messages;
  std::vector<LanguageEntry> m_languages;
  int m_customWidth = 595;
  int m_customHeight = 842;
  int m_jpegMemoryMiB = 256;  // kept in the settings file only; no field shows it
  // Set while the program itself writes the size fields.
  bool m_sizeFieldsSuppressed = false;
  bool m_closed = false;
  // Image list.
  void ListChanged();
  void ThumbGridContextMenu(const QPoint& globalPos);
  std::unique_ptr<FrameSource> m_frameSource;
  bool m_adding = false;

  // Donation reminder
  std::unique_ptr<DonateEn> m_donate;

 public:
  const DonateEn* Donation() const { return m_donate.get(); }
};

}  // namespace pictavo
