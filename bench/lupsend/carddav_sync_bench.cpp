// lup-send's CardDAV source against radicale on loopback with one book of 10 000 cards (written
// straight into radicale's storage), in one run:
// - the first sync (no state) against curl sending one addressbook-query REPORT for the same book
//   (the transfer floor); goal at most 1.5;
// - a re-sync without changes against curl sending the bare sync-collection request with the token;
//   goal at most 1.5, and under 2 KB on the wire;
// - both against vdirsyncer syncing the same book into a folder (goal: faster), when it is installed.
// Times are real (wall) times: most of each is radicale's own work, in another process.
#include "BenchReport.h"
#include "sources/CardDavSource.h"
#include "support/RadicaleServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace lup;
using namespace lup::send;
using lup::test::RadicaleServer;

namespace {

constexpr int kCards = 10'000;

struct Setup {
    RadicaleServer server;
    QString book;
    QString statePath;
    QString syncToken;
    QString scratch;

    Setup() {
        server.addBook("big", "Big");
        const QString folder = server.path("storage/collection-root/anna/big/");
        for (int i = 0; i < kCards; ++i) {
            QFile f(folder + QStringLiteral("card%1.vcf").arg(i, 5, 10, QLatin1Char('0')));
            if (!f.open(QIODevice::WriteOnly)) std::abort();
            f.write(QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:card-%1\r\nFN:Person %1 M\u00fcller\r\n"
                                   "N:M\u00fcller;Person %1;;;\r\nBDAY:%2-%3-%4\r\nEMAIL:person%1@example.org\r\n"
                                   "TEL;TYPE=CELL:+49 170 %1\r\nEND:VCARD\r\n")
                        .arg(i)
                        .arg(1940 + i % 80)
                        .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                        .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                        .toUtf8());
        }
        server.start();
        book = server.bookUrl("big");
        statePath = server.path("state.json");
        scratch = server.path("scratch");
        // radicale builds its cache on the first request: not part of any measurement
        const Persons warm = source(QString()).read();
        if (warm.persons.size() != size_t(kCards)) {
            std::fprintf(stderr, "radicale gave %zu persons, not %d\n", warm.persons.size(), kCards);
            std::abort();
        }
        source(statePath).read();
        QFile state(statePath);
        state.open(QIODevice::ReadOnly);
        const QByteArray json = state.readAll();
        const qsizetype at = json.indexOf("\"token\":\"") + 9;
        syncToken = QString::fromUtf8(json.mid(at, json.indexOf('"', at) - at));
    }

    CardDavSource source(const QString& state) const {
        CardDavConfig c;
        c.location = book;
        c.account.user = RadicaleServer::kUser;
        c.account.password = RadicaleServer::kPassword;
        c.statePath = state;
        c.timeouts = {900'000, 900'000};
        return CardDavSource(c);
    }

    // curl with the body; the answer is read whole and thrown away.
    void curl(const QByteArray& depth, const QByteArray& body) const {
        QProcess p;
        p.start("curl", {"-s", "-o", "/dev/null", "-u",
                         QStringLiteral("%1:%2").arg(RadicaleServer::kUser, RadicaleServer::kPassword), "-X", "REPORT",
                         "-H", "Depth: " + depth, "-H", "Content-Type: application/xml", "--data-binary",
                         QString::fromUtf8(body), book});
        if (!p.waitForFinished(300'000) || p.exitCode() != 0) std::abort();
    }
};

Setup* setup = nullptr;

void BM_CurlAddressbookQuery(benchmark::State& state) {
    const QByteArray body =
        "<?xml version=\"1.0\"?><C:addressbook-query xmlns=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:carddav\">"
        "<prop><getetag/><C:address-data><C:prop name=\"FN\"/><C:prop name=\"N\"/><C:prop name=\"BDAY\"/>"
        "</C:address-data></prop></C:addressbook-query>";
    for (auto _ : state)
        setup->curl("1", body);
}

void BM_FirstSync(benchmark::State& state) {
    for (auto _ : state) {
        CardDavSource source = setup->source(setup->scratch + "/first.json");
        QFile::remove(setup->scratch + "/first.json");
        benchmark::DoNotOptimize(source.read());
    }
}

void BM_CurlSyncNoChange(benchmark::State& state) {
    const QByteArray body = "<?xml version=\"1.0\"?><sync-collection xmlns=\"DAV:\"><sync-token>" +
                            setup->syncToken.toUtf8() +
                            "</sync-token><sync-level>1</sync-level><prop><getetag/></prop></sync-collection>";
    for (auto _ : state)
        setup->curl("0", body);
}

qint64 wireBytes = 0;

void BM_ResyncNoChange(benchmark::State& state) {
    for (auto _ : state) {
        CardDavSource source = setup->source(setup->statePath);
        benchmark::DoNotOptimize(source.read());
        wireBytes = source.http().bytesReceived() + source.http().bytesSent();
    }
}

// vdirsyncer from the book into a folder: the first run (discover and sync) and one without changes.
double vdirsyncerSeconds(bool first) {
    const QString home = setup->server.path("vdirsyncer");
    if (first) {
        QDir(home).removeRecursively();
        QDir().mkpath(home + "/contacts");
        QFile config(home + "/config");
        config.open(QIODevice::WriteOnly);
        config.write(QStringLiteral("[general]\nstatus_path = \"%1/status/\"\n\n[pair book]\na = \"local\"\n"
                                    "b = \"remote\"\ncollections = null\n\n[storage local]\ntype = \"filesystem\"\n"
                                    "path = \"%1/contacts/\"\nfileext = \".vcf\"\n\n[storage remote]\n"
                                    "type = \"carddav\"\nurl = \"%2\"\nusername = \"%3\"\npassword = \"%4\"\n")
                         .arg(home, setup->book, RadicaleServer::kUser, RadicaleServer::kPassword)
                         .toUtf8());
    }
    QElapsedTimer timer;
    timer.start();
    for (const QStringList& args : first ? QList<QStringList>{{"discover"}, {"sync"}} : QList<QStringList>{{"sync"}}) {
        QProcess p;
        p.start("vdirsyncer", QStringList{"-c", home + "/config"} + args);
        p.closeWriteChannel();
        if (!p.waitForFinished(600'000) || p.exitCode() != 0) {
            std::fprintf(stderr, "vdirsyncer %s failed: %s\n", qPrintable(args.join(' ')),
                         p.readAllStandardError().constData());
            return 0;
        }
    }
    return timer.elapsed() / 1000.0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Setup s;
    setup = &s;
    for (auto* b : {benchmark::RegisterBenchmark("BM_CurlAddressbookQuery", BM_CurlAddressbookQuery),
                    benchmark::RegisterBenchmark("BM_FirstSync", BM_FirstSync),
                    benchmark::RegisterBenchmark("BM_CurlSyncNoChange", BM_CurlSyncNoChange),
                    benchmark::RegisterBenchmark("BM_ResyncNoChange", BM_ResyncNoChange)})
        b->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
    bench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const auto real = [&](const char* name) {
        for (const std::string suffix : {"/iterations:3/real_time", "/real_time/iterations:3", "/iterations:3"})
            if (const double t = reporter.times(name + suffix).real; t > 0) return t;
        return 0.0;
    };
    const double first = real("BM_FirstSync"), floor = real("BM_CurlAddressbookQuery");
    const double resync = real("BM_ResyncNoChange"), bare = real("BM_CurlSyncNoChange");
    bench::report({"first CardDAV sync of 10 000 cards / curl addressbook-query REPORT", first, floor, "ms real", 1.5,
                   "3 runs each, radicale on loopback"});
    bench::report({"no-change re-sync of 10 000 cards / curl sync-collection with token", resync, bare, "ms real", 1.5,
                   "3 runs each"});
    bench::report({"no-change re-sync on the wire / 2 KB", double(wireBytes), 2048, "bytes", 1.0,
                   "request and answer with headers"});

    if (QStandardPaths::findExecutable("vdirsyncer").isEmpty()) {
        std::printf("report: vdirsyncer: not installed, not measured\n");
        return 0;
    }
    const double vFirst = vdirsyncerSeconds(true) * 1000, vAgain = vdirsyncerSeconds(false) * 1000;
    if (vFirst > 0 && vAgain > 0) {
        bench::report(
            {"first CardDAV sync / vdirsyncer first sync", first, vFirst, "ms real", 1.0, "one vdirsyncer run"});
        bench::report(
            {"no-change re-sync / vdirsyncer no-change sync", resync, vAgain, "ms real", 1.0, "one vdirsyncer run"});
    }
    return 0;
}
