// The Convert command, the layout preview and the window's shadow.
#include "app/frm_pictavo.h"

namespace pictavo {

void FrmPictavo::BtnConvertClick() {}

void FrmPictavo::BtnPrevClick() {}

void FrmPictavo::RefreshLayoutPreview() {}

void FrmPictavo::CreateShadow() {}

void FrmPictavo::FreeShadow() {}

void FrmPictavo::ShadowVisibilityChanged(bool /*visible*/) {}

}  // namespace pictavo
