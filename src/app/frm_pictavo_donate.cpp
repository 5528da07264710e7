// The donation reminder's place in the main window.
#include <QUrl>

#include "app/frm_pictavo.h"
#include "app/help_pages.h"
#include "donate/donate_en.h"
#include "donate/donate_settings.h"

namespace pictavo {

// Remind gets m_languageName in both cases; its flag is false after a conversion and true on the
// label click, and neither call runs once FreeDonation has reset m_donate.
void FrmPictavo::CreateDonation() {
  DonateEn::Environment environment;
  environment.Addresses = LoadDonateAddresses(m_settingsPath.toStdString());
  // The support page is the local help page for the language, opened at its "support" anchor.
  environment.SupportPage = [](const QString& language) {
    QUrl page =
        QUrl::fromLocalFile(DataPath(QString::fromStdString(HelpPageFor(language.toStdString()))));
    page.setFragment(QStringLiteral("support"));
    return page;
  };
  m_donate = std::make_unique<DonateEn>(m_settingsPath.toStdString(), std::move(environment), this);
}

void FrmPictavo::FreeDonation() { m_donate.reset(); }

void FrmPictavo::AfterSuccessfulConversion() {
  if (m_donate) m_donate->Remind(m_languageName, false);
}

void FrmPictavo::LabelDonateClick() {
  if (m_donate) m_donate->Remind(m_languageName, true);
}

}  // namespace pictavo
