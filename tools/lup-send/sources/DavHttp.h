// The HTTP side of CardDAV: one request at a time over Qt Network, with Basic authentication,
// the system's certificate authorities or a pinned certificate, redirects followed by hand (never
// from https to http), a timeout and a size limit on every answer.
#pragma once

#include "SourceError.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>

namespace lup::send {

struct DavAccount {
    QString user;
    QString password;
    QByteArray pinnedSha256; // SHA-256 of the server certificate (DER); empty: the system's CAs decide
};

// "sha256:AB:CD:...", "AB:CD:..." or plain hex, as openssl x509 -fingerprint -sha256 prints it.
// Throws UsageError when it is not 32 bytes of hex.
QByteArray parseFingerprint(const QString& text);
QString formatFingerprint(const QByteArray& sha256);

struct DavResponse {
    int status = 0;
    QUrl url; // after redirects
    QByteArray body;
};

class DavHttp {
public:
    explicit DavHttp(DavAccount account, int timeoutMs = 120'000); // without a byte for so long: no answer

    // depth: "0", "1" or empty for none. Throws SourceError for no answer, a refused login, an
    // untrusted certificate, or an answer over limitBytes. Other statuses are returned.
    DavResponse send(const QByteArray& method, const QUrl& url, const QByteArray& body, const QByteArray& depth,
                     qint64 limitBytes);

    int requestCount() const { return requests_; }
    qint64 bytesReceived() const { return received_; }
    qint64 bytesSent() const { return sent_; }

private:
    DavResponse sendOnce(const QByteArray& method, const QUrl& url, const QByteArray& body, const QByteArray& depth,
                         qint64 limitBytes, QUrl* redirect);

    DavAccount account_;
    int timeoutMs_;
    QNetworkAccessManager network_;
    int requests_ = 0;
    qint64 received_ = 0;
    qint64 sent_ = 0;
};

} // namespace lup::send
