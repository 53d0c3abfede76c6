#pragma once

#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include "platform/RemoteConfigSource.h"

class QNetworkReply;

namespace korvale {

// The remote configuration document fetched by an HTTP GET. The address must
// be https (plain http only to this machine, for development and tests),
// since the document's texts are shown to the player; redirects stay on the
// same scheme, host and port. A reply that is not a
// 2xx, takes longer than the timeout, or grows past the size bound (checked
// as the bytes arrive) is an error.
class HttpRemoteConfigSource final : public QObject, public RemoteConfigSource {
 public:
  static constexpr int kDefaultTimeoutMs = 15000;

  HttpRemoteConfigSource(QNetworkAccessManager& network, QUrl url,
                         int timeoutMs = kDefaultTimeoutMs, qint64 maxBytes = kDefaultMaxBytes,
                         QObject* parent = nullptr);
  // Fetches still under way are dropped: their completions never run.
  ~HttpRemoteConfigSource() override;

  void fetch(Completion completion) override;
  std::string address() const override;

 private:
  static const qint64 kDefaultMaxBytes;

  QNetworkAccessManager& network_;
  QUrl url_;
  int timeoutMs_;
  qint64 maxBytes_;
  QList<QPointer<QNetworkReply>> replies_;
};

}  // namespace korvale
