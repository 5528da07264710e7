// Page setup controls of the main window: the page-size rule, the size
// fields and the settings a conversion reads.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include "app/frm_pictavo.h"
#include "convert/page_setup.h"

namespace pictavo {

namespace {

// The entry tests count from the end: a language pack may replace the list.
bool IsOwnSize(const QComboBox* combo) {
  // With 12 entries, index 10 is the first-image size and 11 is custom; an empty selection (-1)
  // matches neither.
  return combo->currentIndex() >= 0 && combo->currentIndex() == combo->count() - 2;
}
bool IsCustom(const QComboBox* combo) {
  return combo->currentIndex() >= 0 && combo->currentIndex() == combo->count() - 1;
}

}  // namespace

void FrmPictavo::FillPageSizeList() {
  // Signals stay blocked while the list is rebuilt, so the size handler runs only when called; the
  // two role entries follow the paper sizes and are renamed when a language pack applies.
  ComboBoxSize->blockSignals(true);
  ComboBoxSize->clear();
  for (const PaperSize& paper : PaperSizes()) {
    ComboBoxSize->addItem(QString::fromLatin1(paper.Name));
  }
  ComboBoxSize->addItem(QStringLiteral("第一幅图片尺寸"));
  ComboBoxSize->addItem(QStringLiteral("自定义"));
  ComboBoxSize->setCurrentIndex(0);
  ComboBoxSize->blockSignals(false);
}

void FrmPictavo::SetSizeFields(int width, int height) {
  SpinEditWidth->setValue(width);
  SpinEditHeight->setValue(height);
}

void FrmPictavo::ComboBoxSizeChange() {
  const int entry = ComboBoxSize->currentIndex();
  const int count = ComboBoxSize->count();
  const bool custom = IsCustom(ComboBoxSize);
  const bool ownSize = IsOwnSize(ComboBoxSize);
  // Width and height are editable only for a custom size, and landscape applies only to paper
  // sizes.
  SpinEditWidth->setEnabled(custom);
  SpinEditHeight->setEnabled(custom);
  LabelWidth->setEnabled(custom);
  LabelHeight->setEnabled(custom);
  const bool paper = !custom && !ownSize;
  CheckBoxHor->setEnabled(paper);
  LabelLandscape->setEnabled(paper);

  // While this is set, width changes made by the code below are not stored as custom sizes and do
  // not reset the margin.
  m_sizeFieldsSuppressed = true;
  QWidget* const placement[] = {LabelLandscape, CheckBoxHor, LabelPos,
                                ComboBoxPos,    LabelMerge,  ComboBoxMerge};
  if (ownSize) {
    LabelScale->show();
    SpinEditScale->show();
    // Own-size mode shows the scale field, narrows the list to 116 pixels and hides the placement
    // controls; the other modes restore width 223 and show them again.
    ComboBoxSize->resize(116, ComboBoxSize->height());
    for (QWidget* w : placement) w->hide();
    UpdateFirstImageSize();
  } else {
    LabelScale->hide();
    SpinEditScale->hide();
    ComboBoxSize->resize(223, ComboBoxSize->height());
    for (QWidget* w : placement) w->show();
    if (custom) {
      LabelLandscape->hide();
      CheckBoxHor->hide();
      // The custom entry brings back the last size typed into the fields.
      SetSizeFields(m_customWidth, m_customHeight);
    } else if (entry >= 0 && entry < count) {
      // A pack may list more paper entries than there are sizes; those keep
      // the fields as they are.
      ConversionSettings settings;
      settings.Size = entry;
      settings.Hor = CheckBoxHor->isChecked();
      settings.PageWidth = SpinEditWidth->value();
      settings.PageHeight = SpinEditHeight->value();
      // Only entries within the paper-size table go through ApplyPageSizeRule; the fields then
      // show whatever size the settings hold.
      if (entry < static_cast<int>(PaperSizes().size())) ApplyPageSizeRule(settings);
      SetSizeFields(settings.PageWidth, settings.PageHeight);
    }
  }
  m_sizeFieldsSuppressed = false;
  RefreshLayoutPreview();
}

void FrmPictavo::SpinEditWidthChange() {
  if (m_sizeFieldsSuppressed) return;
  if (SpinEditWidth->isEnabled()) {
    // The fields are enabled only for a custom size, so only typed custom sizes are remembered.
    m_customWidth = SpinEditWidth->value();
    m_customHeight = SpinEditHeight->value();
  }
  if (IsOwnSize(ComboBoxSize)) {
    UpdateFirstImageSize();
  } else {
    // A margin whose double, as TwiceMarginPoints gives it, exceeds either page side is reset to
    // 0.
    const int twice = TwiceMarginPoints(SpinEditMargin->value());
    if (twice > SpinEditWidth->value() || twice > SpinEditHeight->value()) {
      SpinEditMargin->setValue(0);
    }
  }
  RefreshLayoutPreview();
}

void FrmPictavo::SpinEditScaleChange() {
  UpdateFirstImageSize();
  RefreshLayoutPreview();
}

void FrmPictavo::ComboBoxPosChange() { RefreshLayoutPreview(); }

void FrmPictavo::CheckBoxNumClick() { RefreshLayoutPreview(); }

void FrmPictavo::UpdateFirstImageSize() {
  if (!IsOwnSize(ComboBoxSize)) return;
  // The previous flag is restored rather than cleared, so a call from inside ComboBoxSizeChange
  // keeps suppression on until that method ends.
  const bool wasSuppressed = m_sizeFieldsSuppressed;
  m_sizeFieldsSuppressed = true;
  ConversionSettings settings;
  settings.Scale = SpinEditScale->value();
  settings.Margin = SpinEditMargin->value();
  // The frame size is learnt when the entry is added or read; the window
  // never decodes on its own thread.
  const bool hasEntry = m_images.Count() > 0;
  const ImageListItem* first = hasEntry ? &m_images.Item(0) : nullptr;
  // With an empty list FirstImageSize gets no entry and zero sizes; the fields are written only
  // when the result differs, which spares their change handlers.
  const Size2 shown = FirstImageSize(settings, hasEntry, first ? first->FrameWidth : 0,
                                     first ? first->FrameHeight : 0, first ? first->Angle() : 0);
  if (shown.Width != SpinEditWidth->value() || shown.Height != SpinEditHeight->value()) {
    SetSizeFields(shown.Width, shown.Height);
  }
  m_sizeFieldsSuppressed = wasSuppressed;
}

ConversionSettings FrmPictavo::ReadConversionSettings() const {
  ConversionSettings s;
  // The conversion knows the entries by the built-in list; a pack may list
  // fewer or more, so the last two go by their role.
  s.Size = ComboBoxSize->currentIndex();
  // A pack listing 10 entries, with custom at index 9, still sends PageSizeEntryCount() - 1 for
  // custom.
  if (IsCustom(ComboBoxSize))
    s.Size = PageSizeEntryCount() - 1;
  else if (IsOwnSize(ComboBoxSize))
    s.Size = PageSizeEntryCount() - 2;
  s.Hor = CheckBoxHor->isChecked();
  s.Scale = SpinEditScale->value();
  s.PageWidth = SpinEditWidth->value();
  s.PageHeight = SpinEditHeight->value();
  // Width and Height carry the remembered custom size, while PageWidth and PageHeight carry what
  // the fields show.
  s.Width = m_customWidth;
  s.Height = m_customHeight;
  s.Margin = SpinEditMargin->value();
  s.Cop = ComboBoxCop->currentIndex();
  s.JPEGQuality = SpinEditQuality->value();
  s.Pos = ComboBoxPos->currentIndex();
  s.Merge = ComboBoxMerge->currentIndex();
  s.PageNumber = CheckBoxNum->isChecked();
  s.JpegMemoryBudgetMiB = m_jpegMemoryMiB;
  s.Title = EditTitle->text().toStdString();
  s.Author = EditAuthor->text().toStdString();
  s.Subject = EditSubject->text().toStdString();
  s.Keywords = EditKeywords->text().toStdString();
  return s;
}

}  // namespace pictavo
