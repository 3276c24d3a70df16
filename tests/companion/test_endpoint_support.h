// Helpers for tests of the real endpoint over loopback: a Qt application, running blocking client
// code on a worker thread while the test's thread serves the endpoint's events, and raw sockets.
#pragma once

#include "companion/desktop/Endpoint.h"
#include "companion/link/Frame.h"
#include "companion/link/Pairing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <future>
#include <gtest/gtest.h>

namespace lup::companion::test {

inline void ensureApplication() {
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "test_companion";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv); // lives for the whole test program
    }
}

// Runs `work` on its own thread and the event loop here until it is done.
template <class Work> auto onWorker(Work work) -> decltype(work()) {
    QEventLoop loop;
    auto future = std::async(std::launch::async, [&] {
        struct Wake {
            QEventLoop& loop;
            ~Wake() { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); }
        } wake{loop};
        return work();
    });
    loop.exec();
    return future.get();
}

// Serves events until `done` holds or `limit` has passed; true when it holds.
template <class Predicate> bool serveUntil(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limit.count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

inline EndpointConfig loopbackConfig(const QString& code = QStringLiteral("482915")) {
    EndpointConfig config;
    config.pairingPassword = code;
    config.tcpPort = 0;
    config.discoveryPort = 0;
    config.dateFormat = QStringLiteral("d.m.y");
    config.tcpAddress = QHostAddress::LocalHost;
    return config;
}

// What a raw peer gets back: the frames it could read before the desktop closed (or the wait ran out).
struct RawResult {
    QList<QByteArray> frames;
    bool closedByDesktop = false;
};

// Connects, sends `bytes`, and reads frames until the desktop closes or `wait` has passed.
inline RawResult rawExchange(quint16 port, const QByteArray& bytes, int waitMs = 3000) {
    RawResult result;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(3000)) return result;
    socket.write(bytes);
    socket.waitForBytesWritten(3000);
    FrameReader reader(1 << 20);
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < waitMs) {
        while (reader.readFrom(socket) == FrameReader::Status::Frame)
            result.frames << reader.takeFrame();
        if (socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0) {
            result.closedByDesktop = true;
            break;
        }
        socket.waitForReadyRead(50);
    }
    return result;
}

// The error carried by a clear frame, if it is one.
inline std::optional<ErrorMessage> clearError(const QByteArray& frame) {
    if (frame.isEmpty() || static_cast<protocol::MessageType>(frame[0]) != protocol::MessageType::Error)
        return std::nullopt;
    return decodeError(QByteArrayView(frame).sliced(1));
}

// A companion built from the protocol's pieces on a raw socket, for sending what Client never would.
// Blocking; use it on a worker thread.
struct RawPeer {
    QTcpSocket socket;
    std::optional<SecureChannel> channel;
    QByteArray sent; // every byte written, for replays
    FrameReader reader{1 << 20};

    bool connectTo(quint16 port) {
        socket.connectToHost(QHostAddress::LocalHost, port);
        return socket.waitForConnected(3000);
    }
    void sendBytes(const QByteArray& bytes) {
        sent += bytes;
        socket.write(bytes);
        while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(3000)) {
        }
    }
    void sendMessage(protocol::MessageType type, QByteArrayView payload) {
        QByteArray body = messageBody(type, payload);
        if (channel) body = channel->seal(body);
        sendBytes(encodeFrame(body));
    }
    // The next frame's body, opened when paired; nullopt when none came within waitMs.
    std::optional<QByteArray> readMessage(int waitMs = 3000) {
        QElapsedTimer timer;
        timer.start();
        while (reader.readFrom(socket) != FrameReader::Status::Frame) {
            if (timer.elapsed() > waitMs ||
                (socket.state() != QAbstractSocket::ConnectedState && !socket.bytesAvailable()))
                return std::nullopt;
            socket.waitForReadyRead(20);
        }
        QByteArray body = reader.takeFrame();
        if (!channel) return body;
        return channel->open(body);
    }
    bool pair(const QByteArray& code) { return pairWith(PairingInitiator(code)); }
    bool pairWith(PairingInitiator initiator) {
        sendMessage(protocol::MessageType::Hello, initiator.hello());
        auto share = readMessage();
        if (!share || share->isEmpty() ||
            static_cast<protocol::MessageType>(share->at(0)) != protocol::MessageType::ServerShare)
            return false;
        sendMessage(protocol::MessageType::ClientShare, initiator.answerServerShare(share->mid(1)));
        auto confirm = readMessage();
        if (!confirm || confirm->isEmpty() ||
            static_cast<protocol::MessageType>(confirm->at(0)) != protocol::MessageType::ServerConfirm)
            return false;
        channel = initiator.finish(confirm->mid(1));
        return channel.has_value();
    }
    // True when the desktop has closed its side (after any frames it sent).
    bool closedWithin(int waitMs) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < waitMs) {
            socket.readAll();
            if (socket.state() != QAbstractSocket::ConnectedState) return true;
            socket.waitForReadyRead(20);
        }
        return false;
    }
};

} // namespace lup::companion::test
