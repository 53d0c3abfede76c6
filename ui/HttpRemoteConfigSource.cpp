/*
 * Fetches one document by GET and turns the reply into a Result for the completion. fetch() checks
 * the address, starts the request and records it in replies_ so the destructor can abort it. A
 * shared State collects the body across signals and marks it too large, going either by the
 * Content-Length header or by the bytes counted. The finished handler chooses among too large,
 * network error, non-2xx status and success, in that order.
 */
#include "ui/HttpRemoteConfigSource.h"

#include <QHostAddress>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <memory>
#include <utility>

#include "app/RemoteConfig.h"

namespace korvale {

const qint64 HttpRemoteConfigSource::kDefaultMaxBytes =
    static_cast<qint64>(RemoteConfig::kMaxDocumentBytes);

namespace {

bool isLoopback(const QUrl& url) {
  if (url.host() == QLatin1String("localhost")) return true;
  const QHostAddress address(url.host());
  return !address.isNull() && address.isLoopback();
}

}  // namespace

HttpRemoteConfigSource::HttpRemoteConfigSource(QNetworkAccessManager& network, QUrl url,
                                               int timeoutMs, qint64 maxBytes, QObject* parent)
    : QObject(parent),
      network_(network),
      url_(std::move(url)),
      timeoutMs_(timeoutMs),
      maxBytes_(maxBytes) {}

HttpRemoteConfigSource::~HttpRemoteConfigSource() {
  // QPointer entries turn null once a reply is deleted and are skipped. Disconnecting before abort
  // keeps the finished handler, and so the completion, from running.
  for (const auto& reply : replies_) {
    if (!reply) continue;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
  }
}

void HttpRemoteConfigSource::fetch(Completion completion) {
  const bool allowed =
      url_.isValid() && (url_.scheme() == QLatin1String("https") ||
                         (url_.scheme() == QLatin1String("http") && isLoopback(url_)));
  if (!allowed) {
    // The refusal still arrives from the event loop, never inside fetch(), like every other
    // outcome.
    QTimer::singleShot(0, this, [this, completion = std::move(completion)] {
      completion({std::nullopt, "refused to fetch from " + url_.toDisplayString().toStdString() +
                                    ": not an https address"});
    });
    return;
  }

  QNetworkRequest request(url_);
  request.setTransferTimeout(timeoutMs_);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::SameOriginRedirectPolicy);
  request.setRawHeader("Accept", "application/json");
  QNetworkReply* reply = network_.get(request);
  // Pointers to replies already deleted are pruned here, so the list does not grow with every
  // fetch.
  replies_.removeAll(nullptr);
  replies_.append(reply);

  struct State {
    QByteArray body;
    bool tooLarge = false;
  };
  auto state = std::make_shared<State>();
  // Runs when headers arrive and on each chunk, and does nothing once tooLarge is set. With
  // maxBytes_ at 65536 and a Content-Length of 70000, the body is never read and abort makes
  // finished report the size error.
  auto limit = [this, reply, state] {
    if (state->tooLarge) return;
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > maxBytes_) state->tooLarge = true;
    if (!state->tooLarge) {
      state->body += reply->readAll();
      if (state->body.size() > maxBytes_) state->tooLarge = true;
    }
    if (state->tooLarge) {
      state->body.clear();
      reply->abort();
    }
  };
  connect(reply, &QNetworkReply::metaDataChanged, this, limit);
  connect(reply, &QIODevice::readyRead, this, limit);
  connect(reply, &QNetworkReply::finished, this,
          [this, reply, state, limit, completion = std::move(completion)] {
            reply->deleteLater();
            // A last read picks up bytes that arrived without a further readyRead; it is skipped
            // on error, so partial data is ignored.
            if (!state->tooLarge && reply->error() == QNetworkReply::NoError) limit();
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            Result result;
            if (state->tooLarge) {
              result.error = "the document is larger than " + std::to_string(maxBytes_) + " bytes";
            } else if (reply->error() != QNetworkReply::NoError) {
              result.error = reply->errorString().toStdString();
              if (status != 0) result.error += " (HTTP " + std::to_string(status) + ")";
            } else if (status < 200 || status > 299) {
              result.error = "HTTP status " + std::to_string(status);
            } else {
              result.body = state->body.toStdString();
            }
            completion(std::move(result));
          });
}

std::string HttpRemoteConfigSource::address() const {
  return url_.toString().toStdString();
}

}  // namespace korvale
