// Runs one side of the discovery test inside a network namespace:
//   serve <seconds>               endpoint on the default discovery port; prints "ready <tcpPort> <id>"
//   discover <ms>                 broadcast discovery; prints "found <host> <port> <id> <dateFormat>" per desktop
//   probe-from <bind> <host> <ms> one probe from a chosen source address; prints "answered" or "silent"
//   connect-from <bind> <host> <port>  a Hello from a chosen source; prints "share" or "dropped"
#include "companion/client/Client.h"
#include "companion/link/Discovery.h"
#include "companion/desktop/Endpoint.h"
#include "companion/link/Frame.h"
#include "companion/link/Pairing.h"

#include <QCoreApplication>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>
#include <cstdio>

using namespace lup::companion;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString mode = args.value(0);
    if (mode == QLatin1String("serve")) {
        EndpointConfig config;
        config.pairingPassword = QStringLiteral("135790");
        config.tcpPort = 0;
        config.dateFormat = QStringLiteral("m/d/y");
        Endpoint endpoint(config);
        endpoint.start();
        std::printf("ready %u %s\n", endpoint.tcpPort(), qPrintable(endpoint.instanceId()));
        std::fflush(stdout);
        QTimer::singleShot(args.value(1).toInt() * 1000, &app, &QCoreApplication::quit);
        return app.exec();
    }
    if (mode == QLatin1String("discover")) {
        for (const DiscoveredDesktop& d : Client::discover(args.value(1).toInt()))
            std::printf("found %s %u %s %s\n", qPrintable(d.host.toString()), d.port, qPrintable(d.id),
                        qPrintable(d.dateFormat));
        return 0;
    }
    if (mode == QLatin1String("probe-from")) {
        QUdpSocket socket;
        if (!socket.bind(QHostAddress(args.value(1)), 0)) return 2;
        socket.writeDatagram(probeDatagram(), QHostAddress(args.value(2)), 47810);
        std::printf("%s\n", socket.waitForReadyRead(args.value(3).toInt()) ? "answered" : "silent");
        return 0;
    }
    if (mode == QLatin1String("connect-from")) {
        QTcpSocket socket;
        if (!socket.bind(QHostAddress(args.value(1)), 0)) return 2;
        socket.connectToHost(QHostAddress(args.value(2)), static_cast<quint16>(args.value(3).toUInt()));
        if (!socket.waitForConnected(3000)) {
            std::printf("dropped\n");
            return 0;
        }
        PairingInitiator initiator("135790");
        socket.write(encodeFrame(messageBody(protocol::MessageType::Hello, initiator.hello())));
        FrameReader reader(4096);
        while (reader.readFrom(socket) != FrameReader::Status::Frame) {
            if (!socket.waitForReadyRead(3000)) {
                std::printf("dropped\n");
                return 0;
            }
        }
        const QByteArray frame = reader.takeFrame();
        std::printf("%s\n", frame.startsWith(char(protocol::MessageType::ServerShare)) ? "share" : "other");
        return 0;
    }
    std::fprintf(stderr, "usage: test_discovery_helper serve|discover|probe-from|connect-from ...\n");
    return 2;
}
