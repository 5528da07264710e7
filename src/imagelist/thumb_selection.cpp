/*
 * Turns clicks on the thumbnail grid into selection changes on an ImageList, and derives menu and
 * drop permissions from its selection. Changes to several entries are first built as a list of
 * indexes, then applied between BeginBatch and EndBatch.
 */
#include "imagelist/thumb_selection.h"

#include <algorithm>
#include <vector>

namespace pictavo {

namespace {

std::vector<int> SelectedIndexes(const ImageList& list) {
  std::vector<int> indexes;
  for (int i = 0; i < list.Count(); ++i)
    if (list.IsSelected(i)) indexes.push_back(i);
  return indexes;
}

void SelectInBatch(ImageList& list, const std::vector<int>& indexes) {
  list.BeginBatch();
  for (int i : indexes) list.AddToBatch(i);
  list.EndBatch();
}

}  // namespace

void LeftClickSelect(ImageList& list, int entry, bool ctrl, bool shift) {
  if (entry < 0 || entry >= list.Count()) {
    list.ClearSelection();
    return;
  }
  if (ctrl) {
    // With Ctrl, the whole new set (the current selection with the entry toggled) goes to one
    // batch.
    std::vector<int> indexes = SelectedIndexes(list);
    if (list.IsSelected(entry))
      indexes.erase(std::remove(indexes.begin(), indexes.end(), entry), indexes.end());
    else
      indexes.push_back(entry);
    SelectInBatch(list, indexes);
    return;
  }
  if (shift && list.SelectedCount() > 0) {
    // SelectedAt(0) is the anchor, and the span runs from it to the clicked entry in either
    // direction: anchor 3 and a click on 1 give 1, 2, 3.
    const int lowest = list.SelectedAt(0);
    std::vector<int> span;
    for (int i = std::min(entry, lowest); i <= std::max(entry, lowest); ++i) span.push_back(i);
    SelectInBatch(list, span);
    return;
  }
  list.SelectOne(entry);
}

void RightClickSelect(ImageList& list, int entry) {
  if (entry < 0 || entry >= list.Count() || list.IsSelected(entry)) return;
  SelectInBatch(list, {entry});
}

ContextMenuStates MenuStatesFor(int count, int selected, bool clipboardHasFiles) {
  ContextMenuStates states;
  states.Preview = selected == 1;
  states.Rotate = selected > 0;
  // Disabled when the list is empty or everything is already selected.
  states.SelectAll = count >= 1 && selected < count;
  states.SelectInvert = count > 0;
  states.SelectNone = selected > 0;
  states.Paste = clipboardHasFiles;
  states.DeleteSelected = selected > 0;
  states.DeleteAll = count > 0;
  states.Properties = selected == 1;
  return states;
}

bool CanDropSelectionAt(const ImageList& list, int index) {
  if (list.SelectedCount() == 0) return false;
  // Indexes past either end are allowed. With entries 2 and 3 selected, index 3 is refused and 4
  // is accepted.
  return index >= list.Count() || index < 0 || !list.IsSelected(index);
}

}  // namespace pictavo
