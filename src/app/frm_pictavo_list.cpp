// Image list commands of the main window: the grid in RzPanel1, the add,
// sort, rotate, delete, paste and drop handlers.
#include <QStringList>

#include "app/frm_pictavo.h"

namespace pictavo {

void FrmPictavo::CreateImageList() {}

void FrmPictavo::AddCommandLinePaths(const QStringList& /*paths*/) {}

}  // namespace pictavo
