// The HTTP side of CardDAV: one request at a time over Qt Network, with Basic authentication,
// the system's certificate authorities or a pinned certificate, redirects followed by hand, a
// timeout and a size limit on every answer. Everything goes to the one origin (scheme, host, port)
// the profile names, and the password only once that server has asked for it.
#pragma once

#include "SourceError.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>
#include <functional>

namespace lup::send {

struct DavAccount {
    QUrl origin; // where the profile points; no request, and so no password, goes anywhere else
    QString user;
    QString password;
    QByteArray pinnedSha256; // SHA-256 of the server certificate (DER); empty: the system's CAs decide
};

// "sha256:AB:CD:...", "AB:CD:..." or plain hex, as openssl x509 -fingerprint -sha256 prints it.
// Throws UsageError when it is not 32 bytes of hex.
QByteArray parseFingerprint(const QString& text);
QString formatFingerprint(const QByteArray& sha256);

// How long an answer may take: idleMs without a byte, answerMs from the request to its last byte
// (a server that drips its answer is stopped by the second).
struct DavTimeouts {
    int idleMs = 120'000;
    int answerMs = 600'000;
};

struct DavResponse {
    int status = 0;
    QUrl url; // after redirects
    QByteArray body;
    QByteArray challenge; // WWW-Authenticate of a 401
};

// Takes a 2xx answer's body as it arrives; an exception it throws ends the request and passes on.
using BodySink = std::function<void(const QByteArray& chunk)>;

class DavHttp {
public:
    explicit DavHttp(DavAccount account, DavTimeouts timeouts = {});

    // depth: "0", "1" or empty for none. Throws SourceError for no answer, a refused login, an
    // untrusted certificate, an address or redirect outside the origin (Untrusted), or an answer
    // over limitBytes; UsageError when the server asks for the password over plain http to another
    // machine. Other statuses are returned. With a sink, a 2xx answer's body goes there as it arrives
    // (bounded by the sink, not by limitBytes) and the response's body stays empty.
    DavResponse send(const QByteArray& method, const QUrl& url, const QByteArray& body, const QByteArray& depth,
                     qint64 limitBytes, const BodySink& sink = {});

    int requestCount() const { return requests_; }
    qint64 bytesReceived() const { return received_; }
    qint64 bytesSent() const { return sent_; }

private:
    DavResponse sendOnce(const QByteArray& method, const QUrl& url, const QByteArray& body, const QByteArray& depth,
                         qint64 limitBytes, const BodySink& sink, QUrl* redirect);
    void checkOrigin(const QUrl& url, const QUrl& from) const;

    DavAccount account_;
    DavTimeouts timeouts_;
    QNetworkAccessManager network_;
    bool login_ = false; // the server asked for the password: it goes with every request from then on
    int requests_ = 0;
    qint64 received_ = 0;
    qint64 sent_ = 0;
};

} // namespace lup::send
