// A second real CardDAV server for tests: Debian's xandikos on 127.0.0.1 as it runs by default, without
// any login, its storage in a temporary folder, with the one address book its --defaults make
// (/user/contacts/addressbook/), filled through the server.
#pragma once

#include "support/ServerProcess.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace lup::test {

class XandikosServer {
public:
    XandikosServer() {
        EXPECT_TRUE(dir_.isValid());
        QTcpServer probe; // a free port; xandikos binds it a moment later
        EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port_ = probe.serverPort();
    }
    ~XandikosServer() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        if (!process_.waitForFinished(10'000)) process_.kill();
        process_.waitForFinished();
    }

    void start() {
        startServerProcess(process_, "xandikos",
                           {"--defaults", "-d", dir_.filePath("data"), "-l", "127.0.0.1", "-p", QString::number(port_)},
                           port_);
    }

    QString url(const QString& pathPart = "/") const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(pathPart);
    }
    QString bookUrl() const { return url("/user/contacts/addressbook/"); }
    // The book's folder in the storage, a git work tree (there once the server has started).
    QString bookFolder() const { return dir_.filePath("data/user/contacts/addressbook"); }

    // PUT a card into the book, as a phone would. Returns the status.
    int put(const QString& file, const QByteArray& card) {
        QNetworkAccessManager network;
        QNetworkRequest request{QUrl(bookUrl() + file)};
        request.setHeader(QNetworkRequest::ContentTypeHeader, "text/vcard; charset=utf-8");
        QNetworkReply* reply = network.put(request, card);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        delete reply;
        return status;
    }

private:
    QTemporaryDir dir_;
    quint16 port_ = 0;
    QProcess process_;
};

} // namespace lup::test
