#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <string>

#include "donate/donate_reply.h"
#include "donate/donate_settings.h"
#include "donate/donate_texts.h"

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
class QWidget;

namespace pictavo {

// The donation reminder: counts successful conversions in the settings file,
// brings up the donation window at the service's interval, and once per run
// asks the maker's message service for new timing and texts.
class DonateEn : public QObject {
  Q_OBJECT

 public:
  struct Environment {
    DonateAddresses Addresses;
    // Opened instead of the donation page when that has no address.
    std::function<QUrl(const QString& language)> SupportPage;
    std::function<void(const QUrl&)> OpenUrl;  // default: the desktop's browser
    int StartDelayMs = 100;
    int TransferTimeoutMs = 10000;
  };

  // Starts the exchange with the service StartDelayMs after creation.
  DonateEn(std::string settingsPath, Environment environment, QWidget* window,
           QObject* parent = nullptr);
  // Writes the count back when it was read and the file exists.
  ~DonateEn() override;

  DonateEn(const DonateEn&) = delete;
  DonateEn& operator=(const DonateEn&) = delete;

  // Manual: shows the window with a one-second wait; automatic: shows it when
  // the count is due, then counts the conversion. True when the window was
  // closed with "I have donated" (always true when the reminder is off).
  bool Remind(const QString& language, bool manual);

  // The donation page for a language, or the support section of the help page.
  QUrl DonationPageUrl(const QString& language) const;

  int Count() const { return m_count; }
  const DonateOptions& Options() const { return m_options; }
  const DonateTexts& Texts() const { return m_texts; }
  bool ExchangeDone() const { return m_exchangeDone; }

 Q_SIGNALS:
  // The service exchange ended, answered or not.
  void ExchangeFinished();

 private:
  void StartExchange();
  void ReadCountOnce();
  void ReplyFinished();
  void FinishExchange();
  void OpenDonationPage(const QString& language) const;
  void ShowInformation(const QString& language, DonateText text) const;

  std::string m_settingsPath;
  Environment m_environment;
  QPointer<QWidget> m_window;
  DonateTexts m_texts;
  DonateOptions m_options;
  int m_count = 0;
  bool m_countRead = false;
  bool m_exchangeDone = false;
  QTimer* m_startTimer;
  QNetworkAccessManager* m_network = nullptr;
  QPointer<QNetworkReply> m_reply;
};

}  // namespace pictavo
