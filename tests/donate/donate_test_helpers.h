#pragma once

#include <QApplication>
#include <QByteArray>
#include <QDialog>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace pictavo {

// Drives modal windows while a blocking call runs. Each step is offered the
// active modal window and returns true once it has acted on it. A modal window
// that no step takes for two seconds is closed and recorded, so an unexpected
// window fails the test instead of hanging it. Steps must not block: anything
// that opens another modal window is queued (QTimer::singleShot(0, ...)),
// because a running timer slot is not entered again by a nested event loop.
class ModalScript {
 public:
  using Step = std::function<bool(QWidget*)>;

  ModalScript() {
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
    m_timer.start(5);
  }

  ModalScript& Then(Step step) {
    m_steps.push_back(std::move(step));
    return *this;
  }
  bool Done() const { return m_steps.empty(); }

  std::vector<QString> Unexpected;  // class names of the windows closed unasked

 private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    if (!m_steps.empty() && m_steps.front()(modal)) {
      m_steps.pop_front();
      m_unknown = nullptr;
      return;
    }
    if (modal != m_unknown) {
      m_unknown = modal;
      m_since.start();
      return;
    }
    if (m_since.elapsed() < 2000) return;
    Unexpected.push_back(QString::fromLatin1(modal->metaObject()->className()));
    m_unknown = nullptr;
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      QTimer::singleShot(0, dialog, [dialog] { dialog->done(QDialog::Rejected); });
    }
  }

  QTimer m_timer;
  std::deque<Step> m_steps;
  QPointer<QWidget> m_unknown;
  QElapsedTimer m_since;
};

// Stands in for the message service on the loopback interface: a scripted
// HTTP/1.1 answer per path, every request recorded.
class LocalHttpService {
 public:
  struct Reply {
    Reply(int status = 200, QByteArray body = {}, QByteArray location = {}, bool silent = false)
        : Status(status), Body(std::move(body)), Location(std::move(location)), Silent(silent) {}
    int Status;
    QByteArray Body;
    QByteArray Location;  // sent with 3xx answers
    bool Silent;          // reads the request and never answers
  };
  struct Request {
    QByteArray Method, Path, ContentType, Body;
  };

  LocalHttpService() : m_server(std::make_unique<QTcpServer>()) { Listen(); }
  // Answers over TLS with the given certificate and key.
  LocalHttpService(const QSslCertificate& certificate, const QSslKey& key) {
    auto server = std::make_unique<QSslServer>();
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate);
    configuration.setPrivateKey(key);
    server->setSslConfiguration(configuration);
    m_server = std::move(server);
    m_scheme = QStringLiteral("https");
    Listen();
  }

  bool Listening() const { return m_server->isListening(); }
  void Route(const QByteArray& path, Reply reply) { m_routes[path] = std::move(reply); }
  QString Url(const QString& path) const {
    return QStringLiteral("%1://127.0.0.1:%2%3")
        .arg(m_scheme)
        .arg(m_server->serverPort())
        .arg(path);
  }

  std::vector<Request> Requests;
  int Connections = 0;

 private:
  void Listen() {
    m_server->listen(QHostAddress::LocalHost);
    // A TLS server hands out its connections once the handshake is done.
    QObject::connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, [this] { Accept(); });
    QObject::connect(m_server.get(), &QTcpServer::newConnection, [this] { Accept(); });
  }
  void Accept() {
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
      ++Connections;
      auto buffer = std::make_shared<QByteArray>();
      QObject::connect(socket, &QTcpSocket::readyRead, socket,
                       [this, socket, buffer] { Read(socket, *buffer); });
      if (socket->bytesAvailable() > 0) Read(socket, *buffer);
    }
  }

  void Read(QTcpSocket* socket, QByteArray& buffer) {
    buffer += socket->readAll();
    const int headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) return;
    Request request;
    qsizetype length = 0;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.Method = first.value(0);
    request.Path = first.value(1);
    for (const QByteArray& line : lines.mid(1)) {
      const int colon = line.indexOf(':');
      const QByteArray name = line.left(colon).trimmed().toLower();
      const QByteArray value = line.mid(colon + 1).trimmed();
      if (name == "content-length") length = value.toLongLong();
      if (name == "content-type") request.ContentType = value;
    }
    if (buffer.size() < headerEnd + 4 + length) return;
    request.Body = buffer.mid(headerEnd + 4, length);
    buffer.clear();
    Requests.push_back(request);
    const auto route = m_routes.find(request.Path);
    Reply reply = route != m_routes.end() ? route->second : Reply{404, "no such page"};
    if (reply.Silent) return;
    QByteArray answer = "HTTP/1.1 " + QByteArray::number(reply.Status) + " Scripted\r\n";
    answer += "Content-Type: text/plain\r\nConnection: close\r\n";
    answer += "Content-Length: " + QByteArray::number(reply.Body.size()) + "\r\n";
    if (!reply.Location.isEmpty()) answer += "Location: " + reply.Location + "\r\n";
    answer += "\r\n" + reply.Body;
    socket->write(answer);
    socket->disconnectFromHost();
  }

  std::unique_ptr<QTcpServer> m_server;
  QString m_scheme = QStringLiteral("http");
  std::map<QByteArray, Reply> m_routes;
};

}  // namespace pictavo
