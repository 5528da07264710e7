#pragma once

#include <QDialog>
#include <QString>
#include <functional>

#include "donate/donate_texts.h"

class QLabel;
class QPushButton;
class QTimer;

namespace pictavo {

// Opens the donation page for a language; failures are the opener's to ignore.
using DonationPageOpener = std::function<void(const QString& language)>;

// The window that asks for a donation. "I have donated" stays disabled for the
// given seconds, and the window cannot be closed in that time by any means.
// In strict mode it has no title-bar buttons and "I have donated" closes it
// only once "Donate" was clicked. Ends accepted through "I have donated".
class FrmDonateMsg : public QDialog {
  Q_OBJECT

 public:
  FrmDonateMsg(const QString& language, const DonateTexts& texts, int seconds, bool strict,
               DonationPageOpener openPage, QWidget* parent = nullptr);

  QLabel* Image1;
  QLabel* LabelHello;
  QLabel* LabelMsg1;
  QLabel* LabelMsg2;
  QPushButton* BtnDonate;
  QPushButton* BtnDonated;
  QTimer* Timer1;

  int Seconds() const { return m_seconds; }
  bool DonateClicked() const { return m_donateClicked; }
  bool Strict() const { return m_strict; }

 public Q_SLOTS:
  void Timer1Timer();
  void BtnDonateClick();
  void BtnDonatedClick();
  void reject() override;

 private:
  QString Text(DonateText id) const;
  void CreateControls();
  void PlaceButtons();

  QString m_language;
  const DonateTexts& m_texts;
  int m_seconds;
  bool m_strict;
  bool m_donateClicked = false;
  DonationPageOpener m_openPage;
};

// Shows the window modally, centred on the screen; true when it was closed
// with "I have donated".
bool ShowDonationWindow(const QString& language, int seconds, bool strict, const DonateTexts& texts,
                        const DonationPageOpener& openPage, QWidget* parent = nullptr);

}  // namespace pictavo
