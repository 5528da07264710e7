#pragma once

#include "imagelist/image_list.h"

namespace pictavo {

// Selection by the left button on entry e (-1 for empty space): Ctrl toggles
// e, Shift spans from the lowest selected entry, a plain click on a selected
// entry keeps the group so that it can be dragged.
void LeftClickSelect(ImageList& list, int entry, bool ctrl, bool shift);

// Selection by the right button: an unselected entry becomes the only one;
// a selected entry or empty space keeps the selection.
void RightClickSelect(ImageList& list, int entry);

// Which items of the thumbnail context menu are enabled.
struct ContextMenuStates {
  bool Preview = true;
  bool Rotate = true;
  bool SelectAll = true;
  bool SelectInvert = true;
  bool SelectNone = true;
  bool Paste = true;
  bool DeleteSelected = true;
  bool DeleteAll = true;
  bool Properties = true;
};
ContextMenuStates MenuStatesFor(int count, int selected, bool clipboardHasFiles);

// Whether the selected block may be dropped at insertion index `index`: not
// with nothing selected, nor onto the index of a selected entry.
bool CanDropSelectionAt(const ImageList& list, int index);

}  // namespace pictavo
