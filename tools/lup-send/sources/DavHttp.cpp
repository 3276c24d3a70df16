// CardDAV over HTTP (see DavHttp.h).
#include "DavHttp.h"

#include "UsageError.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>

namespace lup::send {

namespace {

constexpr int kMaxRedirects = 5;

[[noreturn]] void fail(SourceError::Kind kind, const QString& message) {
    throw SourceError(kind, message.toStdString());
}

bool isLoopback(const QUrl& url) {
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QString origin(const QUrl& url) {
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

} // namespace

QByteArray parseFingerprint(const QString& text) {
    QString hex = text.trimmed();
    for (const QString& prefix :
         {QStringLiteral("sha256 fingerprint="), QStringLiteral("sha256:"), QStringLiteral("sha256=")})
        if (hex.startsWith(prefix, Qt::CaseInsensitive)) hex = hex.mid(prefix.size());
    hex.remove(QLatin1Char(':'));
    const QByteArray digest = QByteArray::fromHex(hex.toLatin1());
    bool allHex = hex.size() == 64;
    for (QChar c : hex)
        allHex = allHex && (c.isDigit() || (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')));
    if (!allHex || digest.size() != 32)
        throw UsageError("a certificate fingerprint must be the 32-byte SHA-256 in hex (openssl x509 -noout "
                         "-fingerprint -sha256 prints it)");
    return digest;
}

QString formatFingerprint(const QByteArray& sha256) {
    return QStringLiteral("sha256:") + QString::fromLatin1(sha256.toHex(':').toUpper());
}

DavHttp::DavHttp(DavAccount account, int timeoutMs) : account_(std::move(account)), timeoutMs_(timeoutMs) {
    network_.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

DavResponse DavHttp::send(const QByteArray& method, const QUrl& url, const QByteArray& body, const QByteArray& depth,
                          qint64 limitBytes) {
    QUrl current = url;
    for (int hop = 0;; ++hop) {
        QUrl redirect;
        DavResponse response = sendOnce(method, current, body, depth, limitBytes, &redirect);
        if (redirect.isEmpty()) return response;
        if (hop == kMaxRedirects)
            fail(SourceError::Kind::Invalid,
                 QStringLiteral("%1 redirects more than %2 times").arg(url.toDisplayString()).arg(kMaxRedirects));
        if (current.scheme() == QLatin1String("https") && redirect.scheme() != QLatin1String("https"))
            fail(SourceError::Kind::Invalid, QStringLiteral("%1 redirects from https to %2; refused")
                                                 .arg(current.toDisplayString(), redirect.toDisplayString()));
        current = redirect;
    }
}

DavResponse DavHttp::sendOnce(const QByteArray& method, const QUrl& url, const QByteArray& body,
                              const QByteArray& depth, qint64 limitBytes, QUrl* redirect) {
    const QString where = url.toDisplayString(QUrl::RemoveUserInfo);
    if (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))
        fail(SourceError::Kind::Invalid, QStringLiteral("%1 is not an http or https address").arg(where));

    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs_);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setRawHeader("User-Agent", "lup-send");
    if (!depth.isEmpty()) request.setRawHeader("Depth", depth);
    if (!body.isEmpty()) request.setHeader(QNetworkRequest::ContentTypeHeader, "application/xml; charset=utf-8");
    if (!account_.user.isEmpty()) {
        // Basic authentication sends the password itself: only encrypted, or to this machine.
        if (url.scheme() != QLatin1String("https") && !isLoopback(url))
            fail(SourceError::Kind::Invalid,
                 QStringLiteral("refusing to send the password unencrypted to %1; use https").arg(origin(url)));
        request.setRawHeader("Authorization",
                             "Basic " + (account_.user + QLatin1Char(':') + account_.password).toUtf8().toBase64());
    }

    ++requests_;
    sent_ += method.size() + url.toEncoded().size() + body.size() + 200; // about the request line and headers
    QNetworkReply* reply = network_.sendCustomRequest(request, method, body);
    QByteArray received;
    bool tooLarge = false;
    bool pinMismatch = false;
    bool pinAccepted = false;
    QString certificateProblem;
    QEventLoop loop;
    const auto peerDigest = [reply] {
        return reply->sslConfiguration().peerCertificate().digest(QCryptographicHash::Sha256);
    };
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [&](const QList<QSslError>& errors) {
        if (!account_.pinnedSha256.isEmpty() && peerDigest() == account_.pinnedSha256) {
            pinAccepted = true;
            reply->ignoreSslErrors(errors);
            return;
        }
        QStringList texts;
        for (const QSslError& e : errors)
            texts << e.errorString();
        certificateProblem = texts.join(QStringLiteral("; "));
    });
    QObject::connect(reply, &QNetworkReply::encrypted, reply, [&] {
        if (!account_.pinnedSha256.isEmpty() && !pinAccepted && peerDigest() != account_.pinnedSha256) {
            pinMismatch = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > limitBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
        received += reply->read(limitBytes + 1 - received.size());
        if (received.size() > limitBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished()) loop.exec();
    if (!tooLarge && reply->isOpen()) received += reply->read(limitBytes + 1 - received.size());
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorText = reply->errorString();
    const QByteArray fingerprint = reply->sslConfiguration().peerCertificate().digest(QCryptographicHash::Sha256);
    DavResponse response;
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.url = url;
    for (const auto& [name, value] : reply->rawHeaderPairs())
        received_ += name.size() + value.size() + 4;
    const QByteArray location = reply->rawHeader("Location");
    reply->deleteLater();
    received_ += received.size();

    if (tooLarge || received.size() > limitBytes)
        fail(SourceError::Kind::Invalid,
             QStringLiteral("the answer of %1 is larger than %2 KiB; refused").arg(where).arg(limitBytes / 1024));
    if (pinMismatch)
        fail(SourceError::Kind::Untrusted,
             QStringLiteral("the certificate of %1 (%2) does not match the pinned fingerprint")
                 .arg(origin(url), formatFingerprint(fingerprint)));
    if (!certificateProblem.isEmpty())
        fail(SourceError::Kind::Untrusted,
             QStringLiteral("the certificate of %1 is not trusted (%2); if this is your own server, check its "
                            "fingerprint %3 and pin it (fingerprint=)")
                 .arg(origin(url), certificateProblem, formatFingerprint(fingerprint)));
    if (response.status == 401)
        fail(SourceError::Kind::AuthRefused,
             account_.user.isEmpty() ? QStringLiteral("%1 asks for a user name and password").arg(origin(url))
                                     : QStringLiteral("%1 refused the user name or password").arg(origin(url)));
    if (response.status == 0 && error == QNetworkReply::OperationCanceledError) // the transfer timeout
        fail(SourceError::Kind::Unreachable,
             QStringLiteral("%1 did not answer within %2 s").arg(origin(url)).arg(timeoutMs_ / 1000));
    if (response.status == 0) // no HTTP answer at all
        fail(error == QNetworkReply::SslHandshakeFailedError ? SourceError::Kind::Untrusted
                                                             : SourceError::Kind::Unreachable,
             QStringLiteral("cannot reach %1: %2").arg(origin(url), errorText));
    if (response.status >= 300 && response.status < 400 && response.status != 304 && !location.isEmpty()) {
        *redirect = url.resolved(QUrl::fromEncoded(location));
        return response;
    }
    if (response.status >= 500)
        fail(SourceError::Kind::Unreachable,
             QStringLiteral("%1 answered with the server error %2").arg(where).arg(response.status));
    response.body = received;
    return response;
}

} // namespace lup::send
