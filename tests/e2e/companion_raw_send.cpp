// Helper of the companion end-to-end test: a companion that sends a text exactly as given, unchecked,
// as a companion other than lup-send might, so that the desktop's own refusal can be seen.
//   companion_raw_send HOST PORT CODE TEXT
// Pairs by the code (version 1), sends TEXT and prints the reply as "applied: REASON" or
// "rejected: REASON"; exits 0 when applied, 4 when rejected, 2 on any other failure.
#include "companion/client/Client.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 5) {
        std::fputs("usage: companion_raw_send HOST PORT CODE TEXT\n", stderr);
        return 2;
    }
    try {
        lup::companion::Client client;
        client.connectTo(QString::fromLocal8Bit(argv[1]), quint16(QByteArray(argv[2]).toUInt()));
        client.pair(QString::fromLatin1(argv[3]));
        const lup::companion::Reply reply = client.sendText(QString::fromUtf8(argv[4]));
        client.close();
        std::printf("%s: %s\n", reply.applied ? "applied" : "rejected", reply.reason.toUtf8().constData());
        return reply.applied ? 0 : 4;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "companion_raw_send: %s\n", e.what());
        return 2;
    }
}
