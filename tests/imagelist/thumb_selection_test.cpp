/*
 * Tests the rules that turn mouse clicks on the thumbnail grid into ImageList selection changes.
 * It also covers the enabled state of each context-menu item and whether a dragged selection may
 * be dropped at an insertion index. Lists are built with one-letter names, so Names spells the
 * order as a string. Select sets a starting selection through a batch before each rule is applied.
 * The drop test chains InsertionIndexAtPoint, CanDropSelectionAt and MoveSelectedTo, as a drop on
 * the grid would.
 */
#include "imagelist/thumb_selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imagelist/thumb_layout.h"

namespace pictavo {
namespace {

ImageList ListOfSize(int n) {
  ImageList list;
  for (int i = 0; i < n; ++i)
    list.Append(MakeImageListItem("/d/" + std::string(1, char('A' + i)) + ".jpg", 0, 1));
  return list;
}

std::vector<int> Selected(const ImageList& list) {
  std::vector<int> indexes;
  for (int j = 0; list.SelectedAt(j) >= 0; ++j) indexes.push_back(list.SelectedAt(j));
  return indexes;
}

void Select(ImageList& list, const std::vector<int>& indexes) {
  list.BeginBatch();
  for (int i : indexes) list.AddToBatch(i);
  list.EndBatch();
}

std::string Names(const ImageList& list) {
  std::string names;
  for (const auto& item : list.Items()) names += item.SortKey[0];
  return names;
}

TEST(ThumbSelectionTest, LeftClickRules) {
  struct Case {
    const char* name;
    std::vector<int> before;
    int entry;
    bool ctrl, shift;
    std::vector<int> after;
    int current;
  } cases[] = {
      {"click on a group member keeps the group", {2, 4}, 4, false, false, {2, 4}, 4},
      {"click on an unselected entry selects it alone", {2, 4}, 3, false, false, {3}, 3},
      {"click on empty space clears", {2, 4}, -1, false, false, {}, -1},
      {"ctrl adds and makes current", {2, 4}, 0, true, false, {0, 2, 4}, 0},
      {"ctrl removes, highest left is current", {2, 4, 6}, 4, true, false, {2, 6}, 6},
      {"ctrl removes the last one", {2}, 2, true, false, {}, -1},
      {"shift with nothing selected acts plain", {}, 5, false, true, {5}, 5},
      {"shift spans down to the lowest", {3, 8}, 1, false, true, {1, 2, 3}, 3},
      {"ctrl wins over shift", {3}, 6, true, true, {3, 6}, 6},
  };
  for (const auto& c : cases) {
    ImageList list = ListOfSize(10);
    Select(list, c.before);
    LeftClickSelect(list, c.entry, c.ctrl, c.shift);
    EXPECT_EQ(Selected(list), c.after) << c.name;
    EXPECT_EQ(list.Current(), c.current) << c.name;
  }
}

TEST(ThumbSelectionTest, ShiftClicksExtendFromTheLowestSelected) {
  ImageList list = ListOfSize(10);
  LeftClickSelect(list, 3, false, false);
  // Each shift-click replaces the span rather than extending it: 3 to 7, then 3 to 5, then 1 to 3,
  // always anchored at the lowest selected entry.
  LeftClickSelect(list, 7, false, true);
  EXPECT_EQ(Selected(list), (std::vector<int>{3, 4, 5, 6, 7}));
  EXPECT_EQ(list.Current(), 7);
  LeftClickSelect(list, 5, false, true);
  EXPECT_EQ(Selected(list), (std::vector<int>{3, 4, 5}));
  LeftClickSelect(list, 1, false, true);
  EXPECT_EQ(Selected(list), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(list.Current(), 3);
}

TEST(ThumbSelectionTest, RightClickReducesToAnUnselectedEntryOnly) {
  ImageList list = ListOfSize(6);
  Select(list, {1, 2});
  // A right-click on a selected entry or on empty space keeps the selection, so the context menu
  // acts on the group.
  RightClickSelect(list, 2);
  EXPECT_EQ(Selected(list), (std::vector<int>{1, 2}));
  RightClickSelect(list, -1);
  EXPECT_EQ(Selected(list), (std::vector<int>{1, 2}));
  RightClickSelect(list, 4);
  EXPECT_EQ(Selected(list), (std::vector<int>{4}));
  EXPECT_EQ(list.Current(), 4);
}

TEST(ThumbSelectionTest, MenuStatesFollowCountsAndClipboard) {
  struct Case {
    int n, s;
    bool clip;
    ContextMenuStates e;
  } cases[] = {
      // Preview Rotate SelAll SelBack SelNone Paste DelSel DelAll Pro
      {0, 0, false, {false, false, false, false, false, false, false, false, false}},
      {0, 0, true, {false, false, false, false, false, true, false, false, false}},
      {5, 0, false, {false, false, true, true, false, false, false, true, false}},
      {5, 1, false, {true, true, true, true, true, false, true, true, true}},
      {5, 2, true, {false, true, true, true, true, true, true, true, false}},
      {5, 5, false, {false, true, false, true, true, false, true, true, false}},
      {1, 1, false, {true, true, false, true, true, false, true, true, true}},
  };
  for (const auto& c : cases) {
    const ContextMenuStates m = MenuStatesFor(c.n, c.s, c.clip);
    const std::vector<bool> got = {m.Preview,        m.Rotate,     m.SelectAll,
                                   m.SelectInvert,   m.SelectNone, m.Paste,
                                   m.DeleteSelected, m.DeleteAll,  m.Properties};
    const std::vector<bool> want = {c.e.Preview,        c.e.Rotate,     c.e.SelectAll,
                                    c.e.SelectInvert,   c.e.SelectNone, c.e.Paste,
                                    c.e.DeleteSelected, c.e.DeleteAll,  c.e.Properties};
    EXPECT_EQ(got, want) << "n=" << c.n << " s=" << c.s << " clipboard=" << c.clip;
  }
}

// A B C D E in one row, B and D selected: a drop at a point of the grid.
TEST(ThumbSelectionTest, DroppingTheSelectedBlock) {
  const GridLayout layout = ComputeGridLayout(500, 5);
  // Aims 5 pixels inside a cell's top-left corner, which maps to the insertion index of that cell.
  auto pointOf = [&](int index) {
    const Rect cell = CellRect(layout, index);
    return std::pair<int, int>{cell.left + 5, cell.top + 5};
  };
  struct Case {
    const char* name;
    int x, y;
    bool accepted;
    const char* after;
  } cases[] = {
      {"in front of A", pointOf(0).first, pointOf(0).second, true, "BDACE"},
      {"after E", 499, 10, true, "ACEBD"},
      {"in front of C", pointOf(2).first, pointOf(2).second, true, "ABDCE"},
      {"onto D is refused", pointOf(3).first, pointOf(3).second, false, "ABCDE"},
      {"onto B is refused", pointOf(1).first, pointOf(1).second, false, "ABCDE"},
  };
  for (const auto& c : cases) {
    ImageList list = ListOfSize(5);
    Select(list, {1, 3});
    const int index = InsertionIndexAtPoint(layout, list.Count(), c.x, c.y);
    ASSERT_EQ(CanDropSelectionAt(list, index), c.accepted) << c.name;
    if (c.accepted) list.MoveSelectedTo(index);
    EXPECT_EQ(Names(list), c.after) << c.name;
    if (c.accepted) {
      EXPECT_EQ(list.SelectedCount(), 2) << c.name;
      EXPECT_EQ(list.Current(), list.SelectedAt(0)) << c.name;
    }
  }
  ImageList none = ListOfSize(5);
  // With nothing selected, there is nothing to drop.
  EXPECT_FALSE(CanDropSelectionAt(none, 5));
}

}  // namespace
}  // namespace pictavo
