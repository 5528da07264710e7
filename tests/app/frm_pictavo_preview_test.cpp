// The layout preview as the main window opens and feeds it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include "app/frm_pictavo.h"
#include "convert/layout_preview.h"
#include "convert/widgets/frm_preview_pdf.h"
#include "imagelist/image_list_item.h"
#include "support/convert_fixtures.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

// Collects visible top-level preview windows; hidden ones are not counted.
QList<FrmPreviewPDF*> OpenPreviews() {
  QList<FrmPreviewPDF*> found;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* preview = qobject_cast<FrmPreviewPDF*>(widget);
    if (preview && preview->isVisible()) found.push_back(preview);
  }
  return found;
}

// Polls up to 1000 times at 5 ms, about five seconds, for the preview's image reads to finish,
// then fails if any remain.
void WaitForReads(FrmPreviewPDF& preview) {
  for (int i = 0; i < 1000 && preview.PendingReads() > 0; ++i) QTest::qWait(5);
  ASSERT_EQ(preview.PendingReads(), 0);
}

class LayoutPreviewFromWindow : public ::testing::Test {
 protected:
  // A4 is chosen before showing, and three 800 x 600 photos give the preview something to lay out.
  void SetUp() override {
    window = std::make_unique<FrmPictavo>(dir.filePath(QStringLiteral("Options.ini")),
                                          dir.filePath(QStringLiteral("Languages")));
    window->ComboBoxSize->setCurrentIndex(4);  // A4
    window->move(40, 30);
    window->show();
    for (int i = 0; i < 3; ++i) {
      const std::string path = files.File("p" + std::to_string(i) + ".jpg");
      test::WriteJpeg(path, 800, 600);
      window->Images().Append(MakeImageListItem(path, 0, 1));
    }
  }
  // The window is destroyed first, then pending deferred deletes run, so no preview window
  // outlives the test.
  void TearDown() override {
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  QTemporaryDir dir;
  test::TempDir files;
  std::unique_ptr<FrmPictavo> window;
};

TEST_F(LayoutPreviewFromWindow, OpensBesideTheMainWindowOnceAndStaysWhereMoved) {
  window->BtnPrev->click();
  ASSERT_EQ(OpenPreviews().size(), 1);
  QPointer<FrmPreviewPDF> preview = OpenPreviews().front();
  const QRect screen = window->screen()->geometry();
  const QRect main = window->frameGeometry();
  // Placed by PreviewWindowLeft from the screen's right edge and the main window's left and width,
  // with its top level with the main window's.
  EXPECT_EQ(
      preview->pos(),
      QPoint(PreviewWindowLeft(screen.x() + screen.width(), main.x(), main.width()), main.y()));
  EXPECT_EQ(preview->LabelCaption->text(), QStringLiteral("PDF ") + window->BtnPrev->text());

  preview->move(5, 7);
  // A second click reuses the open preview and leaves it where it was moved.
  window->BtnPrev->click();
  ASSERT_EQ(OpenPreviews().size(), 1);
  EXPECT_EQ(OpenPreviews().front(), preview.data());
  EXPECT_EQ(preview->pos(), QPoint(5, 7));

  // Closing the main window takes the preview with it.
  window->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(preview.isNull());
}

TEST_F(LayoutPreviewFromWindow, FollowsThePageSetupWhileOpen) {
  window->BtnPrev->click();
  ASSERT_EQ(OpenPreviews().size(), 1);
  FrmPreviewPDF& preview = *OpenPreviews().front();
  WaitForReads(preview);
  EXPECT_EQ(preview.Cache().Size(), 1u);  // "None": one image a page

  // Margin changes reach the open preview at once, with no further click.
  window->SpinEditMargin->setValue(0);
  EXPECT_EQ(preview.Layout().Margin, 0);
  window->SpinEditMargin->setValue(2);
  // 56.69 × 500 / 842 is about 33.7, held as 34.
  EXPECT_EQ(preview.Layout().Margin, 34);  // 56.69 points at 500 / 842
  window->CheckBoxNum->click();
  EXPECT_EQ(preview.Layout().Number.Shown, window->CheckBoxNum->isChecked());

  // A 2 x 2 merge with three images: two rows of two cells, the last cell empty with ImageIndex
  // -1.
  window->ComboBoxMerge->setCurrentIndex(MergeIndexFor(2, 2));
  ASSERT_EQ(preview.Layout().Cells.size(), 2u);
  ASSERT_EQ(preview.Layout().Cells[0].size(), 2u);
  WaitForReads(preview);
  // After the change three images are cached, against one before.
  EXPECT_EQ(preview.Cache().Size(), 3u);
  EXPECT_EQ(preview.Layout().Cells[1][0].ImageIndex, 2);
  EXPECT_EQ(preview.Layout().Cells[1][1].ImageIndex, -1);

  // The own-size entry hides the merge and position lists: one image, centred.
  window->ComboBoxSize->setCurrentIndex(window->ComboBoxSize->count() - 2);
  ASSERT_TRUE(window->ComboBoxMerge->isHidden());
  EXPECT_EQ(preview.Layout().Cells.size(), 1u);
  EXPECT_EQ(preview.Layout().Cells[0].size(), 1u);
}

TEST_F(LayoutPreviewFromWindow, ClosedPreviewIsNotMadeAgainByChanges) {
  // Changes made before any preview is opened create none.
  window->SpinEditMargin->setValue(1.5);
  window->ComboBoxMerge->setCurrentIndex(MergeIndexFor(2, 2));
  EXPECT_TRUE(OpenPreviews().isEmpty());

  window->BtnPrev->click();
  ASSERT_EQ(OpenPreviews().size(), 1);
  QPointer<FrmPreviewPDF> preview = OpenPreviews().front();
  // OK closes the preview, which is deleted once deferred deletes run.
  preview->BtnOk->click();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(preview.isNull());

  // Later changes find no preview and do not open a new one.
  window->SpinEditMargin->setValue(0.5);
  window->CheckBoxNum->click();
  EXPECT_TRUE(OpenPreviews().isEmpty());
}

}  // namespace
}  // namespace pictavo
