// CardDAV over HTTP (see DavHttp.h).
#include "DavHttp.h"

#include "UsageError.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QTimer>

namespace lup::send {

namespace {

// hop runs from 0 to 5 in send(), so five redirects are followed and a sixth is an error.
constexpr int kMaxRedirects = 5;
// 262144 bytes: how much may wait in the reply, and also the largest chunk a sink gets at once.
constexpr qint64 kReadBuffer = 256 << 10;

// Carries no HTTP status; for a 5xx answer sendOnce() throws SourceError itself to add one.
[[noreturn]] void fail(SourceError::Kind kind, const QString& message) {
    throw SourceError(kind, message.toStdString());
}

bool isLoopback(const QUrl& url) {
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// For messages: scheme, host and port, without a user name or password the URL may hold.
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
    // fromHex() skips characters that are not hex, so the size of the digest alone would let stray
    // text through. The text itself must be 64 hex characters, two for each of the 32 bytes.
    bool allHex = hex.size() == 64;
    for (QChar c : hex)
        allHex = allHex && (c.isDigit() || (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')));
    // Both tests count: isDigit() also accepts digits of other scripts, which fromHex() does not
    // take, so the digest then falls short of 32 bytes.
    if (!allHex || digest.size() != 32)
        throw UsageError("a certificate fingerprint must be the 32-byte SHA-256 in hex (openssl x509 -noout "
                         "-fingerprint -sha256 prints it)");
    return digest;
}

QString formatFingerprint(const QByteArray& sha256) {
    // parseFingerprint() accepts this form again, so a fingerprint copied from an error message
    // can be used as the pin.
    return QStringLiteral("sha256:") + QString::fromLatin1(sha256.toHex(':').toUpper());
}

DavHttp::DavHttp(DavAccount account, DavTimeouts timeouts) : account_(std::move(account)), timeouts_(timeouts) {
    // With Qt following redirects itself, a request could leave the origin before checkOrigin()
    // sees the new address.
    network_.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

// Each pass of the loop sends one request, or two when the login is first asked for, and ends in
// an answer, a redirect to follow or an exception. Method, body and depth stay the same across
// redirects.
DavResponse DavHttp::send(const QByteArray& method, const QUrl& url, const QByteArray& body, const QByteArray& depth,
                          qint64 limitBytes, const BodySink& sink) {
    // Basic authentication sends the password itself: only encrypted, or to this machine.
    const QUrl& home = account_.origin;
    // Testing the profile's origin is enough, since checkOrigin() holds every address to that
    // scheme and host. Without a user name there is no password to protect, so plain http passes.
    if (!account_.user.isEmpty() && home.scheme() != QLatin1String("https") && !isLoopback(home))
        throw UsageError(QStringLiteral("refusing to send the password unencrypted to %1; use https (plain http "
                                        "only to this machine)")
                             .arg(origin(home))
                             .toStdString());
    checkOrigin(url, {});
    QUrl current = url;
    for (int hop = 0;; ++hop) {
        QUrl redirect;
        DavResponse response = sendOnce(method, current, body, depth, limitBytes, sink, &redirect);
        // Happens at most once in the life of this object, because login_ stays set. A 401 after
        // that means the password was refused.
        if (response.status == 401 && !login_ && !account_.user.isEmpty()) {
            // Finds Basic as a word of its own, also after another scheme: it matches in
            // "Negotiate, Basic realm=..." but not in "Basically".
            static const QRegularExpression basic(QStringLiteral("(^|[\\s,])basic(\\s|,|$)"),
                                                  QRegularExpression::CaseInsensitiveOption);
            if (!basic.match(QString::fromLatin1(response.challenge)).hasMatch())
                fail(SourceError::Kind::AuthRefused,
                     QStringLiteral("%1 asks for a login lup-send cannot give (%2); it logs in with a user name and "
                                    "password (Basic)")
                         .arg(origin(current), QString::fromLatin1(response.challenge.left(100))));
            // Must come before the second try: sendOnce() adds the Authorization header only when
            // this is set.
            login_ = true;
            response = sendOnce(method, current, body, depth, limitBytes, sink, &redirect);
        }
        if (response.status == 401)
            fail(SourceError::Kind::AuthRefused,
                 account_.user.isEmpty() ? QStringLiteral("%1 asks for a user name and password").arg(origin(current))
                                         : QStringLiteral("%1 refused the user name or password").arg(origin(current)));
        // sendOnce() fills redirect only for a 3xx answer with a Location; all else is the final
        // answer.
        if (redirect.isEmpty()) return response;
        if (hop == kMaxRedirects)
            fail(SourceError::Kind::Invalid,
                 QStringLiteral("%1 redirects more than %2 times").arg(url.toDisplayString()).arg(kMaxRedirects));
        // Before the next request goes out, which would carry the password once login_ is set.
        checkOrigin(redirect, current);
        current = redirect;
    }
}

// The origin the profile names is the only place lup-send talks to: a server that points elsewhere
// (a redirect, an address book home on another host) would otherwise receive the password.
void DavHttp::checkOrigin(const QUrl& url, const QUrl& from) const {
    // Fills in the default port, so an https address without a port equals the same one with :443.
    const auto port = [](const QUrl& u) { return u.port(u.scheme() == QLatin1String("https") ? 443 : 80); };
    const QUrl& o = account_.origin;
    // The scheme counts too: a redirect from https to http on the same host is refused.
    if (url.scheme() == o.scheme() && url.host().compare(o.host(), Qt::CaseInsensitive) == 0 && port(url) == port(o))
        return;
    const QString where = url.toDisplayString(QUrl::RemoveUserInfo);
    const QString hint =
        QStringLiteral("lup-send sends the password only there; if %1 is your address book's server, name it in "
                       "source")
            .arg(origin(url));
    // An empty from means the address did not come from a redirect, which only changes the
    // message.
    if (from.isEmpty())
        fail(SourceError::Kind::Untrusted,
             QStringLiteral("the server names %1, another server than the profile's source names (%2); %3")
                 .arg(where, origin(o), hint));
    fail(SourceError::Kind::Untrusted,
         QStringLiteral("%1 redirects to %2, another server than the profile's source names (%3); %4")
             .arg(from.toDisplayString(QUrl::RemoveUserInfo), where, origin(o), hint));
}

DavResponse DavHttp::sendOnce(const QByteArray& method, const QUrl& url, const QByteArray& body,
                              const QByteArray& depth, qint64 limitBytes, const BodySink& sink, QUrl* redirect) {
    const QString where = url.toDisplayString(QUrl::RemoveUserInfo);
    if (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))
        fail(SourceError::Kind::Invalid, QStringLiteral("%1 is not an http or https address").arg(where));

    QNetworkRequest request(url);
    // Restarts with every bit of progress. When it runs out Qt aborts the reply with
    // OperationCanceledError, which is told apart from our own aborts further down.
    request.setTransferTimeout(timeouts_.idleMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setRawHeader("User-Agent", "lup-send");
    // On this machine compression only costs (the server packs, lup-send unpacks, nothing travels).
    if (isLoopback(url)) request.setRawHeader("Accept-Encoding", "identity");
    if (!depth.isEmpty()) request.setRawHeader("Depth", depth);
    if (!body.isEmpty()) request.setHeader(QNetworkRequest::ContentTypeHeader, "application/xml; charset=utf-8");
    // Sent without waiting for another 401, so only the first request that needs the login is made
    // twice.
    if (login_) {
        request.setRawHeader("Authorization",
                             "Basic " + (account_.user + QLatin1Char(':') + account_.password).toUtf8().toBase64());
    }

    // Counts every try, so a 401 and the repeat with the password are two requests, and each
    // redirect adds one.
    ++requests_;
    sent_ += method.size() + url.toEncoded().size() + body.size() + 200; // about the request line and headers
    QNetworkReply* reply = network_.sendCustomRequest(request, method, body);
    // The network thread stops reading the socket while kReadBuffer bytes wait for us. A request
    // with a body starts only from the event loop, and the size set before that start is not passed
    // on (Qt 6.4 then reads the whole answer ahead of us); set it again once it has started.
    reply->setReadBufferSize(kReadBuffer);
    QMetaObject::invokeMethod(reply, [reply] { reply->setReadBufferSize(kReadBuffer); }, Qt::QueuedConnection);
    QByteArray received;
    bool tooLarge = false;
    qint64 streamed = 0;
    std::exception_ptr sinkFailure;
    // Before the headers are in, the status reads as 0 and this is false. An error answer is kept
    // in memory even when there is a sink, so the sink never sees an error page.
    const auto streaming = [&] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        return sink && status >= 200 && status < 300;
    };
    // A 2xx answer goes to the sink as it arrives, when there is one; others are kept, to a limit.
    const auto take = [&] {
        if (!streaming()) {
            // Asks for one byte more than allowed, to tell a full answer from one too long: with a
            // limit of 1000 and 600 bytes received it reads up to 401, and 1001 in all is too
            // large.
            received += reply->read(limitBytes + 1 - received.size());
            if (received.size() > limitBytes) {
                tooLarge = true;
                reply->abort();
            }
            return;
        }
        while (!sinkFailure && reply->bytesAvailable() > 0) {
            const QByteArray chunk = reply->read(kReadBuffer);
            streamed += chunk.size();
            // This runs inside a Qt slot, and an exception must not pass through Qt's event loop.
            // It is kept here and thrown again once the loop has ended.
            try {
                sink(chunk);
            } catch (...) {
                sinkFailure = std::current_exception();
                reply->abort();
            }
        }
    };
    bool pinMismatch = false;
    bool pinAccepted = false;
    QString certificateProblem;
    bool overdue = false;
    QEventLoop loop;
    QTimer deadline; // the whole answer, however slowly it comes
    deadline.setSingleShot(true);
    // abort() gives the same error as the idle timeout; the flag tells which of the two it was.
    QObject::connect(&deadline, &QTimer::timeout, reply, [&] {
        overdue = true;
        reply->abort();
    });
    // Starts anew for each request, so the repeat with the password and each redirect get the full
    // time.
    deadline.start(timeouts_.answerMs);
    const auto peerDigest = [reply] {
        return reply->sslConfiguration().peerCertificate().digest(QCryptographicHash::Sha256);
    };
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [&](const QList<QSslError>& errors) {
        // The pinned certificate is accepted whatever the errors, for instance when it is
        // self-signed or names another host. Otherwise the errors stand, and Qt ends the
        // handshake.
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
        // sslErrors does not fire for a certificate the system's CAs accept, so the pin is
        // compared here as well. With a pin set, a valid certificate that is not the pinned one is
        // still refused.
        if (!account_.pinnedSha256.isEmpty() && !pinAccepted && peerDigest() != account_.pinnedSha256) {
            pinMismatch = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // Refuses by the announced length, before the body is read. take() still counts, since the
        // header may be absent.
        if (!streaming() && length.isValid() && length.toLongLong() > limitBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, take);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished does not emit finished again, and the loop would never
    // end.
    if (!reply->isFinished()) loop.exec();
    deadline.stop();
    // Takes what is still buffered after the last readyRead. An aborted reply is closed and has
    // nothing to read.
    if (!tooLarge && !sinkFailure && reply->isOpen()) take();
    // Before the rethrow, so that bytes count even when the sink gave up.
    received_ += streamed;
    if (sinkFailure) {
        reply->deleteLater();
        std::rethrow_exception(sinkFailure);
    }
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorText = reply->errorString();
    const QByteArray fingerprint = reply->sslConfiguration().peerCertificate().digest(QCryptographicHash::Sha256);
    DavResponse response;
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.url = url;
    // The 4 are the colon, the space and the line end of a header line.
    for (const auto& [name, value] : reply->rawHeaderPairs())
        received_ += name.size() + value.size() + 4;
    const QByteArray location = reply->rawHeader("Location");
    const QByteArray challenge = reply->rawHeader("WWW-Authenticate");
    const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    reply->deleteLater();
    received_ += received.size();

    // The order of these checks matters: each abort above ends in OperationCanceledError, so the
    // causes with a flag of their own come first and what is left at that error is the idle
    // timeout.
    if (tooLarge || received.size() > limitBytes)
        fail(SourceError::Kind::Invalid,
             QStringLiteral("the answer of %1 is larger than %2 KiB; refused").arg(where).arg(limitBytes / 1024));
    if (pinMismatch)
        fail(SourceError::Kind::Untrusted,
             QStringLiteral("the certificate of %1 (%2) does not match the pinned fingerprint")
                 .arg(origin(url), formatFingerprint(fingerprint)));
    // Also reached with a pin set, when the certificate has errors and is not the pinned one. The
    // message shows the fingerprint found.
    if (!certificateProblem.isEmpty())
        fail(SourceError::Kind::Untrusted,
             QStringLiteral("the certificate of %1 is not trusted (%2); if this is your own server, check its "
                            "fingerprint %3 and pin it (fingerprint=)")
                 .arg(origin(url), certificateProblem, formatFingerprint(fingerprint)));
    if (overdue)
        fail(SourceError::Kind::Unreachable,
             QStringLiteral("%1 did not finish its answer within %2 s (answer-timeout in the profile); stopped")
                 .arg(where)
                 .arg(timeouts_.answerMs / 1000.0));
    if (error == QNetworkReply::OperationCanceledError) // the transfer timeout, before or within the answer
        fail(SourceError::Kind::Unreachable,
             QStringLiteral("%1 sent nothing for %2 s (idle-timeout in the profile); stopped")
                 .arg(where)
                 .arg(timeouts_.idleMs / 1000.0));
    // Qt numbers its network errors from 1 to 99, below the proxy errors. A plain HTTP refusal
    // lies above: a 404 gives ContentNotFoundError, 203, and passes on to the caller. Without this
    // test an answer cut short would look complete.
    if (response.status != 0 && error > QNetworkReply::NoError && error < QNetworkReply::ProxyConnectionRefusedError)
        fail(SourceError::Kind::Unreachable, QStringLiteral("the answer of %1 broke off: %2").arg(where, errorText));
    // Left to send(), which knows whether the password was already tried.
    if (response.status == 401) {
        response.challenge = challenge;
        return response;
    }
    if (response.status == 0) // no HTTP answer at all
        fail(error == QNetworkReply::SslHandshakeFailedError ? SourceError::Kind::Untrusted
                                                             : SourceError::Kind::Unreachable,
             QStringLiteral("cannot reach %1: %2").arg(origin(url), errorText));
    // 304 does not point elsewhere. Other 3xx answers without a Location are returned to the
    // caller like any status.
    if (response.status >= 300 && response.status < 400 && response.status != 304 && !location.isEmpty()) {
        *redirect = url.resolved(QUrl::fromEncoded(location));
        return response;
    }
    if (response.status >= 500) {
        // 502, 503 and 504 come from a proxy or a server that cannot serve now: the address book
        // server is out of reach for the moment. Any other 5xx is the server failing at the request.
        const QString said = QStringLiteral("%1 %2").arg(response.status).arg(reason.left(100)).trimmed();
        const bool away = response.status >= 502 && response.status <= 504;
        throw SourceError(away ? SourceError::Kind::Unreachable : SourceError::Kind::Invalid,
                          (away ? QStringLiteral("%1 answered %2: the address book server behind it is down or "
                                                 "overloaded")
                                : QStringLiteral("%1 answered %2, a server error"))
                              .arg(where, said)
                              .toStdString(),
                          response.status);
    }
    // Empty when a 2xx body went to the sink; an answer such as 404 arrives here with its body.
    response.body = received;
    return response;
}

} // namespace lup::send
