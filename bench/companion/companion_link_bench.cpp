// A bonded companion sending a list of 1 000 persons to the desktop, against the same bytes over a
// plain loopback TCP connection, measured in one run.
//
// The desktop is the real endpoint (its own thread with an event loop, as on the UI thread) with a
// real bond file, storing each list into a real SQLite file the way the desktop does: emptying the
// previous list through the cursor, inserting every person in one transaction, answering once it is
// committed, then reopening the cursor with a reading pass over every row (the scan's reading part).
// The companion is the real client code (deliverList with its bond file), so one exchange is: connect,
// pair by the bond (CPace, the desktop reads and rewrites its bond file), the sealed facts, the sealed
// list, the desktop's import, the sealed reply, close.
// The baseline sends the list's bytes over a fresh loopback connection to a receiver on the same kind
// of thread, which reads them all, checks them and answers one byte; the sender waits for that byte.
// Both the desktop's files (bond file, database) are in a temporary folder ($TMPDIR), so the
// bonded exchange includes what the desktop syncs to that disk: the bond file rewritten with the
// bond's last use, and the import's commit.
// Times are CPU times of the whole process (both ends live in it); real times are in the notes.
// A second row leaves out the import (the desktop answers at once) to show the link's own cost.
#include "companion/client/Delivery.h"
#include "companion/desktop/Endpoint.h"
#include "companion/desktop/ListImport.h"
#include "storage/Connection.h"
#include "storage/FirstStart.h"
#include "storage/MessageService.h"
#include "storage/TDbFunctions.h"
#include "storage/Table.h"

#include "BenchReport.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

using namespace lup;
using namespace lup::companion;

namespace {

constexpr int kPersons = 1000;
const QString kCode = QStringLiteral("482915");

QByteArray listBytes(int n) {
    QString text;
    for (int i = 0; i < n; ++i)
        text += QStringLiteral("Person %1 Müller;%2.%3.%4;%5;")
                    .arg(i)
                    .arg(1 + i % 28)
                    .arg(1 + i % 12)
                    .arg(1940 + i % 80)
                    .arg(i % 7 == 0 ? 1 : 0);
    return text.toUtf8();
}

class QuietHost : public ReceiptHost {
public:
    void showReceiptBalloon(const QString&, const QString&) override {}
    void setTrayHint(const QString&) override {}
    QString currentMessage8() override { return QStringLiteral("Liste empfangen"); }
};

// Everything of the desktop's side; made, used and destroyed on the desktop's thread.
struct Desk {
    QTemporaryDir dir;
    storage::Connection connection;
    storage::StderrMessageService messages;
    storage::TDbFunctions dbFunctions{connection, messages};
    storage::Table tblBirthdays{connection};
    QuietHost host;
    std::unique_ptr<Endpoint> endpoint;
    QTcpServer plain;
    QByteArray expected;
    int64_t scanned = 0;
    std::atomic<bool> store{true};
    std::atomic<int> stored{0}, plainReceived{0}, plainWrong{0};

    explicit Desk(QByteArray list) : expected(std::move(list)) {
        const QString path = dir.filePath("lup.db");
        storage::ensureDatabase(path, "DE");
        connection.Params.Database = path;
        connection.setConnected(true);
        tblBirthdays.TableName = "Birthdays";
        tblBirthdays.IndexFieldNames = "_id";
        tblBirthdays.AfterOpen = [this](storage::Table& t) {
            for (t.First(); !t.Eof(); t.Next())
                scanned += t.FieldByName("Name").AsString().size() + t.FieldByName("Birthday").AsString().size() +
                           t.FieldByName("NoYear").AsInteger();
        };
        tblBirthdays.Open();

        EndpointConfig config;
        config.pairingPassword = kCode;
        config.tcpPort = 0;
        config.discoveryPort = 0;
        config.tcpAddress = QHostAddress::LocalHost;
        config.dateFormat = QStringLiteral("d.m.y");
        config.bonds = std::make_shared<DesktopBondStore>(dir.filePath("companions.json"));
        config.desktopId = config.bonds->desktopId();
        config.desktopName = QStringLiteral("ann@desk");
        endpoint = std::make_unique<Endpoint>(config);
        endpoint->OnResourceReceived = [this](const Resource& resource, std::function<void(const Reply&)> reply) {
            if (!store) {
                reply({true, {}});
                return;
            }
            // Counted before the companion hears of it, so the count is complete when deliverList returns.
            receiveBirthdayList(resource, host, connection, tblBirthdays, dbFunctions, [&](const Reply& r) {
                if (r.applied) ++stored;
                reply(r);
            });
        };
        endpoint->start();

        // The baseline's receiver: all the bytes, checked, then one byte back.
        plain.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&plain, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = plain.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    *buffer += socket->readAll();
                    if (buffer->size() < expected.size()) return;
                    if (*buffer == expected)
                        ++plainReceived;
                    else
                        ++plainWrong;
                    socket->write("\x01", 1);
                    socket->flush();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
};

struct Setup {
    QThread thread;
    QObject context; // lives on the desktop's thread
    std::unique_ptr<Desk> desk;
    QByteArray list = listBytes(kPersons);
    QTemporaryDir companionDir;
    std::unique_ptr<CompanionBondStore> bonds;
    quint16 linkPort = 0, plainPort = 0;

    Setup() {
        thread.start();
        context.moveToThread(&thread);
        QMetaObject::invokeMethod(
            &context,
            [this] {
                desk = std::make_unique<Desk>(list);
                linkPort = desk->endpoint->tcpPort();
                plainPort = desk->plain.serverPort();
            },
            Qt::BlockingQueuedConnection);
        bonds = std::make_unique<CompanionBondStore>(companionDir.filePath("lup-send"));
        // The bond is made once, with the code, through the same path lup-send takes.
        const DeliveryResult first = deliver([] { return kCode; });
        if (!first.newBond || !first.reply.applied) {
            std::fprintf(stderr, "the bond was not made\n");
            std::abort();
        }
    }

    ~Setup() {
        QMetaObject::invokeMethod(&context, [this] { desk.reset(); }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }

    DeliveryResult deliver(std::function<QString()> askCode) {
        DeliveryRequest request;
        request.askCode = std::move(askCode);
        request.makeList = [this](const DesktopFacts&) { return list; };
        request.companionName = QStringLiteral("bench companion");
        return deliverList({QStringLiteral("127.0.0.1"), linkPort, {}, {}}, *bonds, request);
    }
};

Setup* setup = nullptr;

void bondedSend(benchmark::State& state, bool store) {
    setup->desk->store = store;
    const int storedBefore = setup->desk->stored;
    for (auto _ : state) {
        const DeliveryResult result = setup->deliver([]() -> QString { throw std::runtime_error("code asked"); });
        if (!result.usedBond || !result.reply.applied) {
            state.SkipWithError("the bond was not used or the list not applied");
            return;
        }
    }
    if (store && setup->desk->stored - storedBefore != state.iterations())
        state.SkipWithError("not every list was stored");
    state.SetBytesProcessed(state.iterations() * setup->list.size());
}

void BM_BondedSendStored(benchmark::State& state) {
    bondedSend(state, true);
}

void BM_BondedSendNotStored(benchmark::State& state) {
    bondedSend(state, false);
}

void BM_PlainTcpSend(benchmark::State& state) {
    const int before = setup->desk->plainReceived;
    for (auto _ : state) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, setup->plainPort);
        if (!socket.waitForConnected(10'000)) {
            state.SkipWithError("no connection");
            return;
        }
        socket.write(setup->list);
        while (socket.bytesToWrite() > 0)
            if (!socket.waitForBytesWritten(10'000)) {
                state.SkipWithError("the bytes did not go out");
                return;
            }
        while (socket.bytesAvailable() < 1)
            if (!socket.waitForReadyRead(10'000)) {
                state.SkipWithError("no answer");
                return;
            }
        socket.read(1);
        socket.disconnectFromHost();
        if (socket.state() != QAbstractSocket::UnconnectedState) socket.waitForDisconnected(10'000);
    }
    if (setup->desk->plainReceived - before != state.iterations() || setup->desk->plainWrong > 0)
        state.SkipWithError("the receiver did not get every list whole");
    state.SetBytesProcessed(state.iterations() * setup->list.size());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("lup.companion.info=false")); // a line per connection
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Setup s;
    setup = &s;
    for (auto* b : {benchmark::RegisterBenchmark("BM_PlainTcpSend", BM_PlainTcpSend),
                    benchmark::RegisterBenchmark("BM_BondedSendStored", BM_BondedSendStored),
                    benchmark::RegisterBenchmark("BM_BondedSendNotStored", BM_BondedSendNotStored)})
        b->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
    bench::TimesReporter r;
    benchmark::RunSpecifiedBenchmarks(&r);
    const auto name = [](const char* function) { return std::string(function) + "/min_time:2.000/process_time"; };
    r.reportCpu("bonded companion: connect, pair by bond, send 1 000 persons, stored / same bytes over plain TCP",
                name("BM_BondedSendStored"), name("BM_PlainTcpSend"), 0);
    r.reportCpu("bonded companion, list not stored (the link alone) / same bytes over plain TCP",
                name("BM_BondedSendNotStored"), name("BM_PlainTcpSend"), 0);
    std::printf("list: %d persons, %lld bytes; lists stored by the desktop: %d\n", kPersons,
                static_cast<long long>(s.list.size()), s.desk->stored.load());
    benchmark::Shutdown();
    return 0;
}
