// The donation reminder's place in the main window.
#include "app/frm_pictavo.h"

namespace pictavo {

void FrmPictavo::CreateDonation() {}

void FrmPictavo::FreeDonation() {}

void FrmPictavo::AfterSuccessfulConversion() {}

void FrmPictavo::LabelDonateClick() {}

}  // namespace pictavo
