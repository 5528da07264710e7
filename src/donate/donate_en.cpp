/*
 * Runs the donation reminder. A single-shot timer starts one POST to the service, whose decoded
 * reply may replace the options and texts. Remind then shows the donation window when the stored
 * conversion count is due, and counts the conversion. The count is read from the settings file at
 * most once, at the exchange or the first automatic reminder, and is written back on destruction
 * only if it was read.
 */
#include "donate/donate_en.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrlQuery>
#include <climits>

#include "donate/frm_donate_msg.h"

namespace pictavo {

namespace {

// The service answers with a few hundred characters; anything far larger is
// not its answer.
constexpr qint64 kMaxReplyBytes = 64 * 1024;
constexpr int kMaxRedirects = 8;

// Only web addresses are ever requested or opened from the DONATE settings.
QUrl WebUrl(const std::string& text) {
  const QUrl url(QString::fromStdString(text).trimmed(), QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return {};
  const QString scheme = url.scheme().toLower();
  // Anything but an http or https address with a host gives an empty QUrl, which callers take as
  // no address.
  return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) ? url : QUrl();
}

}  // namespace

DonateEn::DonateEn(std::string settingsPath, Environment environment, QWidget* window,
                   QObject* parent)
    : QObject(parent),
      m_settingsPath(std::move(settingsPath)),
      m_environment(std::move(environment)),
      m_window(window),
      m_startTimer(new QTimer(this)) {
  if (!m_environment.OpenUrl) {
    m_environment.OpenUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
  }
  m_startTimer->setSingleShot(true);
  m_startTimer->setInterval(m_environment.StartDelayMs);
  connect(m_startTimer, &QTimer::timeout, this, &DonateEn::StartExchange);
  m_startTimer->start();
}

DonateEn::~DonateEn() {
  if (m_reply) {
    // Disconnected first, because abort emits finished and ReplyFinished would then run on an
    // object being destroyed.
    disconnect(m_reply, nullptr, this, nullptr);
    m_reply->abort();
  }
  // A count never read is not known; writing it would reset the stored one.
  if (m_countRead) WriteDonateCount(m_settingsPath, m_count);
}

void DonateEn::ReadCountOnce() {
  if (m_countRead) return;
  m_countRead = true;
  // With no settings file, the count starts at 0.
  m_count = ReadDonateCount(m_settingsPath).value_or(0);
}

void DonateEn::StartExchange() {
  ReadCountOnce();
  const QUrl url = WebUrl(m_environment.Addresses.ServiceUrl);
  // Without a usable service address nothing is sent, and the exchange ends at once.
  if (url.isEmpty()) {
    FinishExchange();
    return;
  }
  m_network = new QNetworkAccessManager(this);
  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::ContentTypeHeader,
                    QStringLiteral("application/x-www-form-urlencoded"));
  // Redirects from https to http are refused.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setMaximumRedirectsAllowed(kMaxRedirects);
  request.setTransferTimeout(m_environment.TransferTimeoutMs);
  m_reply = m_network->post(request, QByteArray());
  // A reply growing past 64 KiB is aborted; it then finishes with an error, and its body is never
  // applied.
  connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
    if (received > kMaxReplyBytes && m_reply) m_reply->abort();
  });
  connect(m_reply, &QNetworkReply::finished, this, &DonateEn::ReplyFinished);
}

void DonateEn::ReplyFinished() {
  QNetworkReply* reply = m_reply;
  if (!reply) return;
  // Any failure, timeout or abort leaves the options and texts as they were.
  if (reply->error() == QNetworkReply::NoError) {
    const QByteArray body = reply->readAll();
    if (body.size() <= kMaxReplyBytes) {
      const std::string decoded =
          DecodeDonateReply(std::string_view(body.constData(), static_cast<size_t>(body.size())),
                            m_environment.Addresses.ServiceKey);
      ApplyDonateReply(decoded, m_options, m_texts);
    }
  }
  m_reply = nullptr;
  reply->deleteLater();
  FinishExchange();
}

void DonateEn::FinishExchange() {
  m_exchangeDone = true;
  Q_EMIT ExchangeFinished();
}

QUrl DonateEn::DonationPageUrl(const QString& language) const {
  QUrl url = WebUrl(m_environment.Addresses.DonateUrl);
  // With no donation address, the support page is the fallback, or an empty QUrl when there is
  // none.
  if (url.isEmpty()) {
    return m_environment.SupportPage ? m_environment.SupportPage(language) : QUrl();
  }
  QUrlQuery query(url);
  query.addQueryItem(QStringLiteral("lug"), QString::fromLatin1(QUrl::toPercentEncoding(language)));
  url.setQuery(query);
  return url;
}

void DonateEn::OpenDonationPage(const QString& language) const {
  const QUrl url = DonationPageUrl(language);
  if (url.isValid() && !url.isEmpty()) m_environment.OpenUrl(url);
}

void DonateEn::ShowInformation(const QString& language, DonateText text) const {
  const std::string name = language.toStdString();
  QMessageBox::information(m_window,
                           QString::fromStdString(m_texts.Text(name, DonateText::BoxTitle)),
                           QString::fromStdString(m_texts.Text(name, text)));
}

// Example with interval 10 and a count starting at 0: the first automatic call is not due and
// counts to 1, the second is due, and after that counts 11, 21 and so on are due.
bool DonateEn::Remind(const QString& language, bool manual) {
  const DonationPageOpener openPage = [this](const QString& name) { OpenDonationPage(name); };
  // A manual reminder neither checks nor changes the count.
  if (manual) {
    const bool donated = ShowDonationWindow(language, 1, false, m_texts, openPage, m_window);
    if (donated) ShowInformation(language, DonateText::Thanks);
    return donated;
  }
  if (!m_options.Enabled) return true;
  ReadCountOnce();
  bool donated = false;
  if (IsReminderDue(m_count, m_options.Interval)) {
    donated =
        ShowDonationWindow(language, m_options.Wait, m_options.Strict, m_texts, openPage, m_window);
    if (donated) ShowInformation(language, DonateText::Thanks);
  }
  // Stops at INT_MAX rather than wrapping.
  if (m_count < INT_MAX) ++m_count;
  return donated;
}

}  // namespace pictavo
