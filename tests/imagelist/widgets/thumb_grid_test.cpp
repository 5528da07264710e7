/*
 * Drives a ThumbGrid bound to an ImageList in a 500 x 330 window and checks what it draws and
 * reports. Add and AddNamed append entries and repaint. Real files load asynchronously, so tests
 * wait for StateOf to leave Loading before reading RenderCell or ThumbnailOf. Press, MoveHeld and
 * Release send mouse events to the viewport, Names reads the list order as a string of letters,
 * and Selected reads the selection through SelectedAt. The pixel checks expect an 80 x 60
 * thumbnail area at cell offset (0, 10) with the caption band below it.
 */
#include "imagelist/widgets/thumb_grid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <memory>

#include "support/loading_fixtures.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

using test::TempDir;
using test::WriteFileBytes;

// The loose thresholds leave room for JPEG and scaling error.
bool IsWhite(QRgb c) { return qRed(c) > 245 && qGreen(c) > 245 && qBlue(c) > 245; }
bool IsRed(QRgb c) { return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; }
bool IsBlue(QRgb c) { return qRed(c) < 60 && qGreen(c) < 60 && qBlue(c) > 200; }

// A PNG of w x h whose left half is red and right half blue.
std::string WriteHalves(const TempDir& dir, const std::string& name, int w, int h) {
  test::PngOptions png;
  png.width = w;
  png.height = h;
  // Only x matters: red is 255 on the left half, blue is 255 on the right half, and green is
  // always 0.
  png.sample = [w](int x, int, int c) -> uint16_t {
    const bool left = x < w / 2;
    return c == 0 ? (left ? 255 : 0) : (c == 2 ? (left ? 0 : 255) : 0);
  };
  const std::string path = dir.File(name);
  WriteFileBytes(path, test::MakePng(png));
  return path;
}

class ThumbGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The grid gets the list by pointer. The list is declared before the grid, so the grid is
    // destroyed first at teardown.
    grid = std::make_unique<ThumbGrid>();
    grid->SetImageList(&list);
    grid->resize(500, 330);
    grid->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
  }

  void AddNamed(const std::vector<std::string>& names) {
    // Paths under /none/ are not written, so these entries serve tests that need names and cells
    // rather than pixels.
    for (const auto& name : names) list.Append(MakeImageListItem("/none/" + name, 0, 1));
    grid->Repaint();
  }
  void Add(const std::string& path, int frame = 0, int frames = 1) {
    list.Append(MakeImageListItem(path, frame, frames));
    grid->Repaint();
  }
  bool WaitLoaded(int i) {
    // Both Ready and Unreadable end the wait; the caller checks which one was reached.
    return QTest::qWaitFor([&] { return grid->StateOf(i) != ThumbGrid::ThumbState::Loading; },
                           10000);
  }
  QPoint Centre(int i) const { return grid->CellRectInView(i).center(); }
  QWidget* View() const { return grid->viewport(); }

  void Press(const QPoint& at, Qt::KeyboardModifiers mods = Qt::NoModifier,
             Qt::MouseButton button = Qt::LeftButton) {
    QTest::mousePress(View(), button, mods, at);
  }
  void MoveHeld(const QPoint& at) {
    // The button is NoButton but the buttons state holds LeftButton, so the grid sees a move with
    // the button still down.
    QMouseEvent move(QEvent::MouseMove, at, View()->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(View(), &move);
  }
  void Release(const QPoint& at) { QTest::mouseRelease(View(), Qt::LeftButton, {}, at); }
  std::string Names() const {
    std::string names;
    // Takes the first character of each sort key, so entries A to E read as ABCDE.
    for (const auto& item : list.Items()) names += item.SortKey[0];
    return names;
  }
  std::vector<int> Selected() const {
    std::vector<int> indexes;
    // SelectedAt returns a negative index past the last selected entry, which ends the loop.
    for (int j = 0; list.SelectedAt(j) >= 0; ++j) indexes.push_back(list.SelectedAt(j));
    return indexes;
  }

  TempDir dir;
  ImageList list;
  std::unique_ptr<ThumbGrid> grid;
};

TEST_F(ThumbGridTest, SmallFrameIsDrawnUnscaledAndCentred) {
  // A 60 x 50 image fits the 80 x 60 area and stays unscaled, so x runs from (80 - 60) / 2 = 10 to
  // 69 and y from 10 + (60 - 50) / 2 = 15 to 64. Each edge is checked against the white pixel just
  // outside it.
  Add(WriteHalves(dir, "small.png", 60, 50));
  ASSERT_TRUE(WaitLoaded(0));
  ASSERT_EQ(grid->StateOf(0), ThumbGrid::ThumbState::Ready);
  const QImage cell = grid->RenderCell(0);
  EXPECT_TRUE(IsRed(cell.pixel(10, 15)));
  EXPECT_TRUE(IsWhite(cell.pixel(9, 15)));
  EXPECT_TRUE(IsWhite(cell.pixel(10, 14)));
  EXPECT_TRUE(IsBlue(cell.pixel(69, 64)));
  EXPECT_TRUE(IsWhite(cell.pixel(70, 64)));
  EXPECT_TRUE(IsWhite(cell.pixel(69, 65)));
  // Loading records the frame size on the list entry.
  EXPECT_EQ(list.Item(0).FrameWidth, 60);
  EXPECT_EQ(list.Item(0).FrameHeight, 50);
}

TEST_F(ThumbGridTest, LargePhotoIsReducedTo80By60AndItsFullSizeLearned) {
  test::JpegOptions jpeg;
  jpeg.width = 4000;
  jpeg.height = 3000;
  // A 4000 x 3000 photo has the same 4:3 ratio as the 80 x 60 area, so the reduction fills it.
  jpeg.sample = [](int, int, int c) -> uint8_t { return c == 0 ? 200 : 40; };
  const std::string path = dir.File("photo.jpg");
  WriteFileBytes(path, test::MakeJpeg(jpeg));
  // The spy is made before Add so that an early emission is counted too.
  QSignalSpy sizes(grid.get(), &ThumbGrid::FrameSizesChanged);
  Add(path);
  ASSERT_TRUE(WaitLoaded(0));
  EXPECT_EQ(grid->ThumbnailOf(0).size(), QSize(80, 60));
  EXPECT_EQ(list.Item(0).FrameWidth, 4000);
  EXPECT_EQ(list.Item(0).FrameHeight, 3000);
  EXPECT_GE(sizes.count(), 1);
  const QImage cell = grid->RenderCell(0);
  // The reduced photo fills rows 10 to 69 and leaves white above and below.
  EXPECT_TRUE(IsWhite(cell.pixel(40, 9)));
  EXPECT_FALSE(IsWhite(cell.pixel(40, 10)));
  EXPECT_FALSE(IsWhite(cell.pixel(40, 69)));
  EXPECT_TRUE(IsWhite(cell.pixel(40, 70)));
}

TEST_F(ThumbGridTest, TurnedEntryIsDrawnTurnedCounterClockwise) {
  Add(WriteHalves(dir, "halves.png", 60, 50));
  // The angle is set after Add, and the rendered cell still shows the turn.
  list.Item(0).FrameAngle = 90;
  ASSERT_TRUE(WaitLoaded(0));
  const QImage cell = grid->RenderCell(0);
  // The left (red) half ends at the bottom; the image is now 50 x 60 at (15, 10).
  EXPECT_TRUE(IsRed(cell.pixel(40, 60)));
  EXPECT_TRUE(IsBlue(cell.pixel(40, 20)));
  // Column 12 lies left of the turned image's first column, 15.
  EXPECT_TRUE(IsWhite(cell.pixel(12, 40)));
  EXPECT_FALSE(IsWhite(cell.pixel(16, 11)));
  // The stored thumbnail itself is never turned.
  EXPECT_TRUE(IsRed(grid->ThumbnailOf(0).pixel(0, 0)));
}

TEST_F(ThumbGridTest, UnreadableAndMissingFilesShowTheIcon) {
  const std::string bad = dir.File("broken.jpg");
  // A nine-byte file that exists but does not decode; the next entry names a file that was never
  // written.
  WriteFileBytes(bad, {0xFF, 0xD8, 0xFF, 0xE0, 0, 0, 1, 2, 3});
  Add(bad);
  Add(dir.File("gone.png"));
  ASSERT_TRUE(WaitLoaded(0));
  ASSERT_TRUE(WaitLoaded(1));
  EXPECT_EQ(grid->StateOf(0), ThumbGrid::ThumbState::Unreadable);
  EXPECT_EQ(grid->StateOf(1), ThumbGrid::ThumbState::Unreadable);
  // A failed load leaves the frame width at 0.
  EXPECT_EQ(list.Item(0).FrameWidth, 0);
  // The icon is drawn, not a blank cell.
  const QImage cell = grid->RenderCell(0);
  EXPECT_FALSE(IsWhite(cell.pixel(36, 46)));
}

TEST_F(ThumbGridTest, SelectedCellsGetTheBlueBorderAndLongCaptionsStayInTheirBand) {
  AddNamed({"a_rather_long_file_name_that_cannot_fit.jpg", "b.jpg"});
  list.SelectOne(0);
  const QImage cell = grid->RenderCell(0);
  EXPECT_EQ(cell.pixel(0, 50), qRgb(2, 127, 186));  // outline at x - 1 .. x
  EXPECT_EQ(cell.pixel(79, 50) & 0xFFFFFF, 0xFFFFFFu);
  bool inked = false;
  // Rows 82 to 97 hold the caption. Columns 1 and 78 must stay white so the long name stays
  // inside, while something must be drawn between them.
  for (int y = 82; y < 98; ++y) {
    EXPECT_TRUE(IsWhite(cell.pixel(1, y))) << y;
    EXPECT_TRUE(IsWhite(cell.pixel(78, y))) << y;
    for (int x = 2; x < 78; ++x) inked = inked || !IsWhite(cell.pixel(x, y));
  }
  EXPECT_TRUE(inked);
}

TEST_F(ThumbGridTest, NoReadsWhileRepaintIsSuspended) {
  // Suspensions nest, so two calls need two ResumeRepaint calls before loading starts.
  grid->SuspendRepaint();
  grid->SuspendRepaint();
  Add(WriteHalves(dir, "one.png", 10, 10));
  QTest::qWait(60);  // longer than the loading delay: nothing may be asked for
  // Waiting counts requests queued at the loader, so zero means the suspended grid asked for
  // nothing.
  EXPECT_EQ(grid->Loader().Waiting(), 0);
  EXPECT_EQ(grid->StateOf(0), ThumbGrid::ThumbState::Loading);
  grid->ResumeRepaint();
  QTest::qWait(60);
  // One resume out of two leaves the grid still suspended.
  EXPECT_EQ(grid->StateOf(0), ThumbGrid::ThumbState::Loading);
  grid->ResumeRepaint();
  EXPECT_TRUE(WaitLoaded(0));
  EXPECT_EQ(grid->StateOf(0), ThumbGrid::ThumbState::Ready);
}

TEST_F(ThumbGridTest, ClicksSelectAndHintsShowTheFullPath) {
  AddNamed({"A.jpg", "B.jpg", "C.jpg", "D.jpg", "E.jpg"});
  // A plain click selects only the clicked entry, and Ctrl adds to the selection.
  Press(Centre(1));
  Release(Centre(1));
  EXPECT_EQ(Selected(), (std::vector<int>{1}));
  Press(Centre(3), Qt::ControlModifier);
  Release(Centre(3));
  EXPECT_EQ(Selected(), (std::vector<int>{1, 3}));
  Press(Centre(3));  // a group member: the group stays for dragging
  Release(Centre(3));
  EXPECT_EQ(Selected(), (std::vector<int>{1, 3}));
  // A press on empty space clears the selection without waiting for the release.
  Press(QPoint(View()->width() - 2, View()->height() - 2));
  EXPECT_EQ(Selected(), std::vector<int>{});

  // The tooltip follows the cell under the pointer and shows the entry's full path, while empty
  // space clears it.
  QTest::mouseMove(View(), Centre(2));
  EXPECT_EQ(View()->toolTip(), QStringLiteral("/none/C.jpg"));
  QTest::mouseMove(View(), QPoint(View()->width() - 2, View()->height() - 2));
  EXPECT_TRUE(View()->toolTip().isEmpty());
}

TEST_F(ThumbGridTest, RightClickNarrowsTheSelectionAndAsksForTheMenuOnThePress) {
  AddNamed({"A.jpg", "B.jpg", "C.jpg"});
  list.BeginBatch();
  list.AddToBatch(0);
  list.AddToBatch(1);
  list.EndBatch();
  QSignalSpy menu(grid.get(), &ThumbGrid::ContextMenuRequested);
  // A right press on empty space asks for the menu but keeps the selection, while on an unselected
  // cell it first selects just that cell.
  Press(QPoint(View()->width() - 2, View()->height() - 2), {}, Qt::RightButton);
  EXPECT_EQ(menu.count(), 1);
  EXPECT_EQ(Selected(), (std::vector<int>{0, 1}));
  Press(Centre(2), {}, Qt::RightButton);
  EXPECT_EQ(menu.count(), 2);
  EXPECT_EQ(Selected(), (std::vector<int>{2}));
  // The menu position is passed in global coordinates.
  EXPECT_EQ(menu.at(1).at(0).toPoint(), View()->mapToGlobal(Centre(2)));
}

TEST_F(ThumbGridTest, DraggingTheSelectionReorders) {
  struct Case {
    const char* name;
    int target;  // cell to drop on; -1 after the last entry
    const char* after;
    int moved;
  } cases[] = {
      {"in front of A", 0, "BDACE", 1},
      {"after E", -1, "ACEBD", 1},
      {"in front of C", 2, "ABDCE", 1},
      {"onto D is refused", 3, "ABCDE", 0},
  };
  // B and D (indexes 1 and 3) are dragged together. Dropping in front of a cell inserts them
  // before it in their old order, so in front of C, A C E becomes A B D C E. Dropping onto a
  // selected entry is refused.
  for (const auto& c : cases) {
    list.Clear();
    AddNamed({"A.jpg", "B.jpg", "C.jpg", "D.jpg", "E.jpg"});
    list.BeginBatch();
    list.AddToBatch(1);
    list.AddToBatch(3);
    list.EndBatch();
    QSignalSpy moved(grid.get(), &ThumbGrid::EntriesMoved);
    const QPoint from = Centre(1);
    Press(from);
    MoveHeld(from + QPoint(9, 9));
    // A 9-pixel move on both axes stays a click, while a 10-pixel move on one axis starts the
    // drag.
    EXPECT_FALSE(grid->IsDragging()) << c.name << ": under the threshold";
    MoveHeld(from + QPoint(0, 10));
    EXPECT_TRUE(grid->IsDragging()) << c.name;
    const QRect last = grid->CellRectInView(4);
    // For -1, the point is at the far right of the last row, past its last cell.
    const QPoint to = c.target < 0 ? QPoint(View()->width() - 1, last.top() + 5)
                                   : grid->CellRectInView(c.target).topLeft() + QPoint(5, 5);
    MoveHeld(to);
    EXPECT_EQ(grid->DropAccepted(), c.moved == 1) << c.name;
    // The cursor shows whether the drop would be taken.
    EXPECT_EQ(View()->cursor().shape(), c.moved ? Qt::DragMoveCursor : Qt::ForbiddenCursor)
        << c.name;
    Release(to);
    EXPECT_FALSE(grid->IsDragging()) << c.name;
    EXPECT_EQ(Names(), c.after) << c.name;
    EXPECT_EQ(moved.count(), c.moved) << c.name;
    // The dragged entries stay selected, whether or not the drop was accepted.
    EXPECT_EQ(list.SelectedCount(), 2) << c.name;
  }
}

TEST_F(ThumbGridTest, DraggingNearTheBottomScrollsARowAtATime) {
  std::vector<std::string> names;
  // 60 entries overflow the 330-pixel height, which gives the vertical scroll bar room to move.
  for (int i = 0; i < 60; ++i) names.push_back("n" + std::to_string(i) + ".jpg");
  AddNamed(names);
  ASSERT_GT(grid->verticalScrollBar()->maximum(), 0);
  Press(Centre(0));
  // The first move crosses the drag threshold, and the second holds the pointer 5 pixels above the
  // bottom edge.
  MoveHeld(Centre(0) + QPoint(0, 20));
  MoveHeld(QPoint(View()->width() / 2, View()->height() - 5));
  EXPECT_TRUE(QTest::qWaitFor([&] { return grid->verticalScrollBar()->value() > 0; }, 2000));
  // Scrolling moves in whole rows of 106 pixels.
  EXPECT_EQ(grid->verticalScrollBar()->value() % 106, 0);
  Release(QPoint(View()->width() / 2, View()->height() - 5));
}

TEST_F(ThumbGridTest, KeysReportTheirCommands) {
  AddNamed({"A.jpg", "B.jpg"});
  QSignalSpy del(grid.get(), &ThumbGrid::DeleteKeyPressed);
  QSignalSpy ins(grid.get(), &ThumbGrid::InsertKeyPressed);
  QSignalSpy all(grid.get(), &ThumbGrid::SelectAllKeyPressed);
  QSignalSpy paste(grid.get(), &ThumbGrid::PasteKeyReleased);
  QSignalSpy preview(grid.get(), &ThumbGrid::PreviewRequested);
  grid->setFocus();
  QTest::keyClick(grid.get(), Qt::Key_Delete);
  QTest::keyClick(grid.get(), Qt::Key_Insert);
  // Ctrl+A neither emits SelectAllKeyPressed nor selects anything; Alt+A is the key that emits it.
  QTest::keyClick(grid.get(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(all.count(), 0);
  EXPECT_EQ(list.SelectedCount(), 0);
  QTest::keyClick(grid.get(), Qt::Key_A, Qt::AltModifier);
  QTest::keyPress(grid.get(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(paste.count(), 0);  // on release only
  QTest::keyRelease(grid.get(), Qt::Key_V, Qt::ControlModifier);
  // A double-click asks for a preview and makes the clicked entry current, and Left then selects
  // entry 0 next to it.
  QTest::mouseDClick(View(), Qt::LeftButton, {}, Centre(1));
  EXPECT_EQ(del.count(), 1);
  EXPECT_EQ(ins.count(), 1);
  EXPECT_EQ(all.count(), 1);
  EXPECT_EQ(paste.count(), 1);
  EXPECT_EQ(preview.count(), 1);
  EXPECT_EQ(list.Current(), 1);
  QTest::keyClick(grid.get(), Qt::Key_Left);
  EXPECT_EQ(Selected(), std::vector<int>{0});
}

TEST_F(ThumbGridTest, DroppedFilesAreReportedWholeHoweverLongTheirPaths) {
  const QString longPath = QStringLiteral("/tmp/") + QString(300, QLatin1Char('x')) + ".jpg";
  QMimeData data;
  // The http URL sits between two local files and must be left out of the report.
  data.setUrls({QUrl::fromLocalFile(longPath), QUrl(QStringLiteral("https://example.org/a.jpg")),
                QUrl::fromLocalFile(QStringLiteral("/tmp/b.png"))});
  QSignalSpy dropped(grid.get(), &ThumbGrid::FilesDropped);
  const QPoint at = Centre(0);
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(View(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(View(), &drop);
  ASSERT_EQ(dropped.count(), 1);
  // The 300-character path arrives whole, and only the local file URLs are reported, in their
  // original order.
  EXPECT_EQ(dropped.at(0).at(0).toStringList(),
            (QStringList{longPath, QStringLiteral("/tmp/b.png")}));
}

}  // namespace
}  // namespace pictavo
