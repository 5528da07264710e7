// The list commands through the main window, with real files.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/frm_pictavo.h"
#include "imagelist/widgets/file_properties.h"
#include "imagelist/widgets/frm_preview.h"
#include "imagelist/widgets/image_view.h"
#include "support/loading_fixtures.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Answers the next message box, remembering what it asked.
struct BoxAnswer {
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  bool seen = false;
  // The zero-delay timer runs on the next event-loop turn, which is inside the modal box's own
  // loop. Arm it before the call that opens the box, and only with a button that box shows. If no
  // message box is active by then, nothing is recorded and seen stays false.
  void Arm(QMessageBox::StandardButton answer) {
    QTimer::singleShot(0, [this, answer] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      seen = true;
      title = box->windowTitle();
      text = box->text();
      icon = box->icon();
      box->button(answer)->click();
    });
  }
};

// Each test gets a new main window whose options file and language folder live in a temporary
// directory, so settings do not carry over between tests.
class ListWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_unique<FrmPictavo>(dir.filePath(QStringLiteral("Options.ini")),
                                          dir.filePath(QStringLiteral("Languages")));
    window->show();
    // Waiting for exposure gives real widget geometry, so cell centres and key and mouse events
    // land where the tests aim them.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_NE(window->ThumbGrid, nullptr);
  }
  void TearDown() override {
    // The clipboard is cleared so that data pasted in one test does not enable Paste in the next.
    QApplication::clipboard()->clear();
    window.reset();
  }

  std::string Jpeg(const std::string& name, int w = 16, int h = 12) {
    test::JpegOptions jpeg;
    jpeg.width = w;
    jpeg.height = h;
    const std::string path = files.File(name);
    test::WriteFileBytes(path, test::MakeJpeg(jpeg));
    return path;
  }
  // All pages match except the last, which is 1024 x 768, so tests can recognise the last frame by
  // its size; pages must be at least 1.
  std::string Tiff(const std::string& name, int pages) {
    test::TiffPage page;
    page.sample = [](int x, int y, int c) -> uint16_t { return (x * 9 + y * 5 + c * 70) & 255; };
    std::vector<test::TiffPage> all(static_cast<size_t>(pages), page);
    all.back().width = 1024;
    all.back().height = 768;
    const std::string path = files.File(name);
    test::WriteFileBytes(path, test::MakeTiff(all));
    return path;
  }
  ImageList& List() { return window->Images(); }
  std::vector<std::string> Keys() {
    std::vector<std::string> keys;
    for (const auto& item : List().Items()) keys.push_back(item.SortKey);
    return keys;
  }
  void Select(const std::vector<int>& indexes) {
    List().BeginBatch();
    for (int i : indexes) List().AddToBatch(i);
    List().EndBatch();
  }
  // The viewport, not the grid widget, receives the mouse, drag and drop events; Centre gives a
  // cell's centre in viewport coordinates.
  QWidget* GridView() { return window->ThumbGrid->viewport(); }
  QPoint Centre(int i) { return window->ThumbGrid->CellRectInView(i).center(); }

  QTemporaryDir dir;
  test::TempDir files;
  std::unique_ptr<FrmPictavo> window;
};

TEST_F(ListWindowTest, EmptyListRemovesNothingAsksNothingAndCountsZero) {
  BoxAnswer box;
  // Both removal commands must skip their question on an empty list, so the armed answer finds no
  // box and seen stays false.
  box.Arm(QMessageBox::Yes);
  window->PM_DelSelClick();
  window->PM_DelAllClick();
  QTest::qWait(20);
  EXPECT_FALSE(box.seen);
  // The info line shows the total followed by a tip; an empty list shows MS_Tip1, and a list with
  // entries shows MS_Tip2.
  EXPECT_EQ(window->LabelInfo->text(),
            window->Msg("MS_Total").replace("%1", "0") + " " + window->Msg("MS_Tip1"));
}

TEST_F(ListWindowTest, AddingFilesKeepsDuplicatesSortsByPathAndSplitsFrames) {
  const std::string b = Jpeg("b.jpg"), a = Jpeg("A.jpg"), c = Jpeg("c.jpg");
  const std::string scan = Tiff("scan.tif", 3);
  // Five paths with A.jpg twice give seven entries: four JPEGs sorted by path plus three TIFF
  // frames.
  window->AddFiles({Q(b), Q(a), Q(c), Q(a), Q(scan)});
  EXPECT_EQ(Keys(), (std::vector<std::string>{"A.jpg0000", "A.jpg0000", "b.jpg0000", "c.jpg0000",
                                              "scan.tif0000", "scan.tif0001", "scan.tif0002"}));
  EXPECT_EQ(List().Item(0).SourceName, a + "::0");
  EXPECT_EQ(List().Item(0).FrameAngle, 0);
  for (int f = 0; f < 3; ++f) {
    EXPECT_EQ(List().Item(4 + f).SourceName, scan + "::" + std::to_string(f));
    EXPECT_EQ(List().Item(4 + f).FrameAngle, (f + 1) * 1000);
  }
  EXPECT_EQ(List().SelectedCount(), 0);
  EXPECT_EQ(window->LabelInfo->text(),
            window->Msg("MS_Total").replace("%1", "7") + " " + window->Msg("MS_Tip2"));
}

TEST_F(ListWindowTest, BatchShowsProgressAndLocksTheAddButtons) {
  std::vector<QString> paths;
  for (int i = 0; i < 3; ++i) paths.push_back(Q(Jpeg("p" + std::to_string(i) + ".jpg")));
  bool busySeen = false;
  // The zero-delay timer only runs if AddFiles spins the event loop while it works, so it sees the
  // batch in progress. Its nested AddFiles must be refused, which the final count of 3 confirms.
  QTimer::singleShot(0, [&] {
    busySeen = window->PanelState->isVisible() && !window->BtnOpenFiles->isEnabled() &&
               !window->BtnOpenFolder->isEnabled() && !window->BtnConvert->isEnabled() &&
               window->LabelWait->text() == window->Msg("MS_Opening") &&
               window->RzProgressBar1->maximum() == 3;
    // Nested adds are refused while the batch runs.
    window->AddFiles({paths[0]});
  });
  window->AddFiles({paths[0], paths[1], paths[2]});
  EXPECT_TRUE(busySeen);
  EXPECT_EQ(List().Count(), 3);
  EXPECT_FALSE(window->PanelState->isVisible());
  EXPECT_TRUE(window->BtnOpenFiles->isEnabled());
  EXPECT_TRUE(window->BtnConvert->isEnabled());
  EXPECT_EQ(window->RzProgressBar1->value(), 3);
}

TEST_F(ListWindowTest, FolderAddsItsOwnImagesOnlyAndBecomesTheLastFolder) {
  const std::string folder = files.File("album");
  std::filesystem::create_directories(folder + "/inner");
  test::JpegOptions jpeg;
  test::WriteFileBytes(folder + "/one.jpg", test::MakeJpeg(jpeg));
  test::WriteFileBytes(folder + "/two.jpg", test::MakeJpeg(jpeg));
  test::WriteFileBytes(folder + "/notes.txt", {'x'});
  test::WriteFileBytes(folder + "/clip.wmv", {'x'});
  test::WriteFileBytes(folder + "/inner/three.jpg", test::MakeJpeg(jpeg));
  // Only readable images directly inside the folder are added: the text file, the video and the
  // inner folder are skipped.
  window->AddFolder(Q(folder));
  EXPECT_EQ(Keys(), (std::vector<std::string>{"one.jpg0000", "two.jpg0000"}));
  EXPECT_EQ(window->CurPath(), Q(folder));
}

TEST_F(ListWindowTest, DropsAddFilesButNotFoldersOrVideos) {
  const std::string a = Jpeg("a.jpg");
  const std::string video = files.File("clip.wmv");
  test::WriteFileBytes(video, {0x30, 0x26, 0xB2, 0x75});
  struct Case {
    const char* name;
    std::vector<std::string> dropped;
    int added;
  } cases[] = {{"a folder", {files.Path()}, 0}, {"a video", {video}, 0}, {"an image", {a}, 1}};
  for (const auto& c : cases) {
    const int before = List().Count();
    QMimeData data;
    QList<QUrl> urls;
    for (const auto& p : c.dropped) urls << QUrl::fromLocalFile(Q(p));
    data.setUrls(urls);
    // A drag-enter must come before the drop, as in a real drag; each case counts only the entries
    // its own drop added.
    QDragEnterEvent enter(Centre(0), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(GridView(), &enter);
    QDropEvent drop(Centre(0), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(GridView(), &drop);
    EXPECT_EQ(List().Count() - before, c.added) << c.name;
  }
}

TEST_F(ListWindowTest, PasteTakesFileListsOnly) {
  const std::string a = Jpeg("a.jpg");
  QApplication::clipboard()->setImage(QImage(8, 8, QImage::Format_RGB32));
  window->PM_PasteClick();
  EXPECT_EQ(List().Count(), 0);
  // The clipboard takes ownership of the QMimeData passed to setMimeData, so it is not deleted
  // here.
  auto* data = new QMimeData;
  data->setData("x-special/gnome-copied-files",
                QByteArray("copy\n") + QUrl::fromLocalFile(Q(a)).toEncoded());
  QApplication::clipboard()->setMimeData(data);
  window->ThumbGrid->setFocus();
  QTest::keyPress(window->ThumbGrid, Qt::Key_V, Qt::ControlModifier);
  // The paste happens on key release, not on press, so the count is still 0 after the press alone.
  EXPECT_EQ(List().Count(), 0);
  QTest::keyRelease(window->ThumbGrid, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(List().Count(), 1);
}

TEST_F(ListWindowTest, RemovalAsksFirstAndNoKeepsTheList) {
  const std::string a = Jpeg("a.jpg"), b = Jpeg("b.jpg"), c = Jpeg("c.jpg");
  window->AddFiles({Q(a), Q(b), Q(c)});
  Select({0, 2});
  BoxAnswer no;
  no.Arm(QMessageBox::No);
  window->ThumbGrid->setFocus();
  // The Delete key asks the same question as the menu command: title MS_Info, text MS_Tip7 and a
  // question icon. Answering No keeps all three entries.
  QTest::keyClick(window->ThumbGrid, Qt::Key_Delete);
  EXPECT_TRUE(no.seen);
  EXPECT_EQ(no.title, window->Msg("MS_Info"));
  EXPECT_EQ(no.text, window->Msg("MS_Tip7"));
  EXPECT_EQ(no.icon, QMessageBox::Question);
  EXPECT_EQ(List().Count(), 3);
  BoxAnswer yes;
  yes.Arm(QMessageBox::Yes);
  window->PM_DelSelClick();
  EXPECT_EQ(Keys(), std::vector<std::string>{"b.jpg0000"});
  EXPECT_EQ(List().SelectedCount(), 0);
  BoxAnswer clear;
  // Each answer is armed just before its own command, so it catches that command's box and not an
  // earlier one.
  clear.Arm(QMessageBox::Yes);
  window->PM_DelAll->trigger();
  EXPECT_EQ(clear.text, window->Msg("MS_Tip6"));
  EXPECT_EQ(List().Count(), 0);
  EXPECT_EQ(window->LabelInfo->text(),
            window->Msg("MS_Total").replace("%1", "0") + " " + window->Msg("MS_Tip1"));
}

TEST_F(ListWindowTest, RotateInvertAndSortThroughTheMenuAndButtons) {
  const std::string scan = Tiff("scan.tif", 2);
  const std::string a = Jpeg("a.jpg"), b = Jpeg("B.JPG");
  // Sorting by path puts them as a.jpg, B.JPG, then the two TIFF frames at angles 1000 and 2000.
  window->AddFiles({Q(scan), Q(b), Q(a)});  // a.jpg B.JPG scan.tif(2)
  Select({0});
  // R90 subtracts 90 (0 to 270), and R270 adds 90, so two R270 steps take 270 through 0 to 90.
  window->PM_R90->trigger();  // clockwise from 0
  EXPECT_EQ(List().Item(0).FrameAngle, 270);
  window->PM_R270->trigger();
  window->PM_R270->trigger();
  EXPECT_EQ(List().Item(0).FrameAngle, 90);
  Select({2, 3});
  // Four quarter turns bring each frame back to its starting angle, and one more takes 2000 to
  // 2270.
  for (int i = 0; i < 4; ++i) window->PM_R90->trigger();
  EXPECT_EQ(List().Item(2).FrameAngle, 1000);
  EXPECT_EQ(List().Item(3).FrameAngle, 2000);
  window->PM_R90->trigger();
  EXPECT_EQ(List().Item(3).FrameAngle, 2270);
  List().ClearSelection();
  window->PM_R90->trigger();
  EXPECT_EQ(List().Item(1).FrameAngle, 0);

  // SelBack inverts the selection: none becomes all four, and all four become none again.
  window->PM_SelBack->trigger();
  EXPECT_EQ(List().SelectedCount(), 4);
  window->PM_SelBack->trigger();
  EXPECT_EQ(List().SelectedCount(), 0);

  window->BtnDescend->click();
  EXPECT_EQ(Keys(),
            (std::vector<std::string>{"scan.tif0001", "scan.tif0000", "B.JPG0000", "a.jpg0000"}));
  window->BtnAscend->click();
  EXPECT_EQ(Keys(),
            (std::vector<std::string>{"a.jpg0000", "B.JPG0000", "scan.tif0000", "scan.tif0001"}));
}

TEST_F(ListWindowTest, MenuStatesFollowTheRightClickAndGateAltAAndDoubleClick) {
  std::vector<QString> paths;
  for (const char* n : {"a.jpg", "b.jpg", "c.jpg"}) paths.push_back(Q(Jpeg(n)));
  window->AddFiles({paths[0], paths[1], paths[2]});
  // Before any menu opened both gated items work.
  window->ThumbGrid->setFocus();
  // Ctrl+A leaves nothing selected, while Alt+A selects all three entries.
  QTest::keyClick(window->ThumbGrid, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(List().SelectedCount(), 0);
  QTest::keyClick(window->ThumbGrid, Qt::Key_A, Qt::AltModifier);
  EXPECT_EQ(List().SelectedCount(), 3);

  Select({0, 1});
  // A right-click on B, which is already selected, keeps both A and B selected. With two selected,
  // Preview and Properties are off while Rotate and Select All are on.
  QTest::mousePress(GridView(), Qt::RightButton, {}, Centre(1));
  EXPECT_TRUE(window->PopupMenu1->isVisible());
  EXPECT_EQ(List().SelectedCount(), 2);
  EXPECT_FALSE(window->PM_Prev->isEnabled());
  EXPECT_FALSE(window->PM_Pro->isEnabled());
  EXPECT_TRUE(window->PM_R90->isEnabled());
  EXPECT_TRUE(window->PM_SelAll->isEnabled());
  EXPECT_FALSE(window->PM_Paste->isEnabled());
  window->PopupMenu1->hide();

  // Disabled by that menu: the double-click opens nothing.
  bool previewSeen = false;
  // The watchdog runs every 20 ms, closes any visible preview and records that one appeared.
  auto closePreview = [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* p = qobject_cast<FrmPreview*>(w); p && p->isVisible()) {
        previewSeen = true;
        p->close();
      }
  };
  QTimer watchdog;
  QObject::connect(&watchdog, &QTimer::timeout, closePreview);
  watchdog.start(20);
  // The double-click on A opens nothing, because the last menu left Preview disabled.
  QTest::mouseDClick(GridView(), Qt::LeftButton, {}, Centre(0));
  QTest::qWait(60);
  EXPECT_FALSE(previewSeen);

  QTest::mousePress(GridView(), Qt::RightButton, {}, Centre(2));
  // A right-click on C, which is unselected, reduces the selection to C alone and so enables
  // Preview.
  EXPECT_EQ(List().SelectedCount(), 1);
  EXPECT_TRUE(window->PM_Prev->isEnabled());
  window->PopupMenu1->hide();
  QTest::mouseDClick(GridView(), Qt::LeftButton, {}, Centre(2));
  // This check right after the double-click relies on the preview running modally, so the watchdog
  // closes it before mouseDClick returns.
  EXPECT_TRUE(previewSeen);

  // Right-click on empty space with nothing selected.
  List().ClearSelection();
  // The viewport's bottom-right corner lies below the single row of three cells, so no entry is
  // hit there.
  QTest::mousePress(GridView(), Qt::RightButton, {},
                    QPoint(GridView()->width() - 3, GridView()->height() - 3));
  EXPECT_TRUE(window->PM_SelAll->isEnabled());
  EXPECT_TRUE(window->PM_SelBack->isEnabled());
  EXPECT_TRUE(window->PM_DelAll->isEnabled());
  for (QAction* off : {window->PM_Prev, window->PM_R90, window->PM_R270, window->PM_SelNone,
                       window->PM_DelSel, window->PM_Pro})
    EXPECT_FALSE(off->isEnabled()) << off->objectName().toStdString();
  window->PopupMenu1->hide();
}

TEST_F(ListWindowTest, CommandLineAddsFilesAndFolders) {
  const std::string a = Jpeg("a.jpg");
  const std::string folder = files.File("more");
  std::filesystem::create_directories(folder);
  test::WriteFileBytes(folder + "/m.jpg", test::MakeJpeg(test::JpegOptions{}));
  // A file and a folder are added, and the missing path is skipped without adding anything.
  window->AddCommandLinePaths({Q(a), Q(folder), Q(files.File("missing.jpg"))});
  EXPECT_EQ(Keys(), (std::vector<std::string>{"a.jpg0000", "m.jpg0000"}));
}

TEST_F(ListWindowTest, FirstEntrysFrameSizeArrivesWithoutReadingOnTheWindowThread) {
  window->AddFiles({Q(Jpeg("big.jpg", 640, 480))});
  // The frame size is not yet known when AddFiles returns; it is filled in later, while the test
  // keeps the event loop running for up to ten seconds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return List().Item(0).FrameWidth > 0; }, 10000));
  EXPECT_EQ(List().Item(0).FrameWidth, 640);
  EXPECT_EQ(List().Item(0).FrameHeight, 480);
}

TEST_F(ListWindowTest, PropertiesFallBackToOurOwnDialogWhenNoFileManagerAnswers) {
  const QDBusConnection bus = QDBusConnection::sessionBus();
  // When a desktop file manager is registered on the session bus, the properties request goes to
  // it and no dialog of the window's own appears, so the test cannot check one.
  if (bus.isConnected() &&
      bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.FileManager1")))
    GTEST_SKIP() << "a file manager answers on this desktop";
  const std::string scan = Tiff("scan.tif", 3);
  window->AddFiles({Q(scan)});
  // Entry 2 is the TIFF's last page, the 1024 x 768 one.
  Select({2});
  window->PM_Pro->trigger();
  FilePropertiesDialog* dialog = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        // The dialog is looked up as a child of the main window.
        dialog = window->findChild<FilePropertiesDialog*>();
        return dialog && dialog->FactsShown();
      },
      10000));
  EXPECT_EQ(dialog->LabelPath->text(), Q(scan));
  EXPECT_EQ(dialog->LabelFrames->text(), QStringLiteral("3"));
  EXPECT_EQ(dialog->LabelFrameSize->text(), QStringLiteral("1024x768"));
  dialog->close();
}

class PreviewWindowTest : public ::testing::Test {
 protected:
  test::TempDir files;
};

TEST_F(PreviewWindowTest, ThirdPageShowsIndexTwoAndTheFullSize) {
  test::TiffPage page;
  page.sample = [](int x, int, int c) -> uint16_t { return (x + c * 80) & 255; };
  std::vector<test::TiffPage> pages(3, page);
  pages[2].width = 1024;
  pages[2].height = 768;
  const std::string path = files.File("scan.tif");
  test::WriteFileBytes(path, test::MakeTiff(pages));
  FrmPreview window;
  // The preview opens at 634 x 452 without a window frame.
  EXPECT_EQ(window.size(), QSize(634, 452));
  EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
  window.Fill(QStringLiteral("Preview"), Q(path), 2);
  window.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.ReadDone(); }, 10000));
  EXPECT_EQ(window.LabelCaption->text(), QStringLiteral("Preview"));
  EXPECT_EQ(window.LabelFile1->text(), "File name: " + Q(path));
  // Frame index 2, the third page, is shown as it is, counted from 0.
  EXPECT_EQ(window.LabelIndex1->text(), QStringLiteral("Image index: 2"));
  EXPECT_EQ(window.LabelSize1->text(), QStringLiteral("Size: 1024x768"));
  // The 1024 x 768 page is wider than the view, so it is shown at a zoom below 1 while the stored
  // image keeps its full size.
  EXPECT_LT(window.ImageView1->Zoom(), 1.0);  // shown shrunk
  EXPECT_EQ(window.ImageView1->Image().size(), QSize(1024, 768));
  // A screenshot is saved only when the PICTAVO_SCREENSHOT_DIR environment variable names a
  // folder.
  if (const QByteArray shots = qgetenv("PICTAVO_SCREENSHOT_DIR"); !shots.isEmpty())
    window.grab().save(QString::fromLocal8Bit(shots) + "/preview-window.png");
}

TEST_F(PreviewWindowTest, DeletedFileShowsNotAvailableThrice) {
  FrmPreview window;
  window.Fill(QStringLiteral("Preview"), Q(files.File("gone.jpg")), 0);
  // A missing file finishes at once, during Fill, so no wait is needed; all three lines show "N/A"
  // and no image is held.
  EXPECT_TRUE(window.ReadDone());
  for (QLabel* line : {window.LabelFile1, window.LabelIndex1, window.LabelSize1})
    EXPECT_EQ(line->text(), QStringLiteral("N/A"));
  EXPECT_TRUE(window.ImageView1->Image().isNull());
}

TEST_F(PreviewWindowTest, ShowImagePreviewReturnsWhenClosedByOk) {
  const std::string path = files.File("a.png");
  test::PngOptions png;
  png.sample = [](int, int, int) -> uint16_t { return 128; };
  test::WriteFileBytes(path, test::MakePng(png));
  bool closed = false;
  // ShowImagePreview blocks until the preview closes, so the preview must be found and closed from
  // a timer: after 50 ms it checks that the preview is modal and presses OK.
  QTimer::singleShot(50, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* p = qobject_cast<FrmPreview*>(w); p && p->isVisible()) {
        EXPECT_TRUE(p->isModal());
        closed = true;
        p->BtnOk->click();
      }
  });
  // A language section for FrmPreview with one caption line for LabelSize is passed along with the
  // caption.
  LanguageSection section;
  section.Window = "FrmPreview";
  section.Lines.push_back({"LabelSize", "Caption", "Größe"});
  ShowImagePreview(QStringLiteral("Vorschau"), Q(path), 0, section, QFont());
  EXPECT_TRUE(closed);
}

}  // namespace
}  // namespace pictavo
