// A real CardDAV server for tests: Debian's radicale on 127.0.0.1, with its storage in a temporary
// folder, one htpasswd user ("anna"), address books filled from vCard files written straight into
// the storage, and optionally TLS with a self-signed certificate made by openssl.
#pragma once

#include "support/ServerProcess.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace lup::test {

// The constructor picks a port and writes the user file, the configuration and, with TLS, a key
// and certificate, all before a server process exists; start() then launches radicale on that
// configuration and waits until the port accepts connections. addBook() goes round the server and
// writes into its storage folder, while put(), remove(), makeBook() and removeBook() pass through
// call() as HTTP requests and so need a started server. Those four block until the reply finishes
// and return its status. Every file lives under one temporary folder, and every URL is built from
// the port and the TLS flag.
class RadicaleServer {
public:
    static constexpr const char* kUser = "anna";
    static constexpr const char* kPassword = "s3cret-pass";

    explicit RadicaleServer(bool tls = false) : tls_(tls) {
        EXPECT_TRUE(dir_.isValid());
        {
            // Port 0 makes the system choose the number; the enclosing block destroys the probe,
            // which releases the port before radicale has to bind it.
            QTcpServer probe; // a free port; radicale binds it a moment later
            EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
            port_ = probe.serverPort();
        }
        // The password is stored readable because the configuration below says htpasswd_encryption
        // = plain; the two must change together.
        write("users", QByteArray(kUser) + ":" + kPassword + "\n");
        QByteArray config =
            "[server]\nhosts = 127.0.0.1:" + QByteArray::number(port_) +
            "\n[auth]\ntype = htpasswd\nhtpasswd_filename = " + path("users").toUtf8() +
            "\nhtpasswd_encryption = plain\n[storage]\nfilesystem_folder = " + path("storage").toUtf8() +
            "\n[rights]\ntype = owner_only\n[web]\ntype = none\n"
            "[logging]\nlevel = warning\n";
        if (tls_) {
            QProcess openssl;
            openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", path("key.pem"),
                                      "-out", path("cert.pem"), "-days", "2", "-subj", "/CN=localhost", "-addext",
                                      "subjectAltName=IP:127.0.0.1,DNS:localhost"});
            EXPECT_TRUE(openssl.waitForFinished(60'000) && openssl.exitCode() == 0)
                << openssl.readAllStandardError().toStdString();
            // The TLS settings belong to the [server] section, so they are inserted just before
            // the header of the section that follows it.
            config.replace("[auth]", "ssl = True\ncertificate = " + path("cert.pem").toUtf8() +
                                         "\nkey = " + path("key.pem").toUtf8() + "\n[auth]");
        }
        write("config", config);
    }

    ~RadicaleServer() { stop(); }

    // A book of the user with these display name and cards (file name → contents).
    void addBook(const QString& name, const QString& displayName, const QString& fixtureFolder = {}) {
        const QString folder = path("storage/collection-root/" + QString(kUser) + "/" + name);
        EXPECT_TRUE(QDir().mkpath(folder));
        write("storage/collection-root/" + QString(kUser) + "/" + name + "/.Radicale.props",
              "{\"tag\": \"VADDRESSBOOK\", \"D:displayname\": \"" + displayName.toUtf8() + "\"}");
        if (fixtureFolder.isEmpty()) return;
        const QDir fixtures(fixtureFolder);
        // QFile::copy does not overwrite, so filling the same book twice from one folder fails the
        // expectation.
        for (const QString& file : fixtures.entryList({"*.vcf"}, QDir::Files))
            EXPECT_TRUE(QFile::copy(fixtures.filePath(file), folder + "/" + file));
    }

    // A failed ASSERT in startServerProcess() leaves only that function: the failure is recorded,
    // but the caller of start() carries on.
    void start() { startServerProcess(process_, "radicale", {"--config", path("config")}, port_); }

    void stop() {
        // This lets the destructor run after an explicit stop().
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        if (!process_.waitForFinished(10'000)) process_.kill();
        process_.waitForFinished();
    }

    QString url(const QString& pathPart = "/") const {
        return QStringLiteral("%1://127.0.0.1:%2%3").arg(tls_ ? "https" : "http").arg(port_).arg(pathPart);
    }
    // The closing slash matters, since put() and remove() append the file name directly: book
    // "friends" and file "a.vcf" end in /anna/friends/a.vcf.
    QString bookUrl(const QString& name) const { return url("/" + QString(kUser) + "/" + name + "/"); }
    QString certificatePath() const { return path("cert.pem"); }

    // What a phone or a web interface does: PUT a card or DELETE it, through the server. Returns the status.
    int put(const QString& book, const QString& file, const QByteArray& card) {
        return call("PUT", bookUrl(book) + file, card);
    }
    int remove(const QString& book, const QString& file) { return call("DELETE", bookUrl(book) + file, {}); }
    // A book made (extended MKCOL) or deleted through the server.
    int makeBook(const QString& name, const QString& displayName) {
        return call("MKCOL", bookUrl(name),
                    "<?xml version=\"1.0\" encoding=\"utf-8\"?><D:mkcol xmlns:D=\"DAV:\" "
                    "xmlns:C=\"urn:ietf:params:xml:ns:carddav\"><D:set><D:prop><D:resourcetype><D:collection/>"
                    "<C:addressbook/></D:resourcetype><D:displayname>" +
                        displayName.toHtmlEscaped().toUtf8() + "</D:displayname></D:prop></D:set></D:mkcol>",
                    "application/xml; charset=utf-8");
    }
    int removeBook(const QString& name) { return call("DELETE", bookUrl(name), {}); }

    QString path(const QString& name) const { return dir_.filePath(name); }

private:
    void write(const QString& name, const QByteArray& data) {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

    int call(const QByteArray& method, const QString& target, const QByteArray& body,
             const QByteArray& contentType = "text/vcard; charset=utf-8") {
        QNetworkAccessManager network;
        QNetworkRequest request{QUrl(target)};
        // The login is sent with the first request, without waiting for the server to ask for it.
        request.setRawHeader("Authorization", "Basic " + QByteArray(QByteArray(kUser) + ":" + kPassword).toBase64());
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
        QNetworkReply* reply = network.sendCustomRequest(request, method, body);
        if (tls_) reply->ignoreSslErrors(); // the test's own server
        QEventLoop loop;
        // The reply finishes through the event loop, so connecting after sending misses nothing.
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        // Without an HTTP response the attribute is empty and the status becomes 0.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        delete reply;
        return status;
    }

    bool tls_;
    // Declared before process_, so it is destroyed later: the folder is removed only once the
    // server has been stopped.
    QTemporaryDir dir_;
    quint16 port_ = 0;
    QProcess process_;
};

} // namespace lup::test
