// Starting a test server program (radicale, xandikos) on loopback: it is started, and the test waits
// until it listens on its port, or fails naming the program.
#pragma once

#include <QProcess>
#include <QTcpSocket>
#include <QThread>
#include <gtest/gtest.h>

namespace lup::test {

inline void startServerProcess(QProcess& process, const QString& program, const QStringList& arguments,
                               quint16 port) {
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    ASSERT_TRUE(process.waitForStarted(10'000))
        << program.toStdString() << " cannot start (scripts/install-deps installs it)";
    for (int i = 0; i < 200; ++i) { // Python needs a moment before it listens
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (socket.waitForConnected(100)) return;
        ASSERT_EQ(process.state(), QProcess::Running) << program.toStdString() << " ended early";
        QThread::msleep(50);
    }
    FAIL() << program.toStdString() << " does not listen on port " << port;
}

} // namespace lup::test
