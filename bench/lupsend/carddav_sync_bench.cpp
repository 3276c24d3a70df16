// lup-send's CardDAV source against two real servers on loopback, radicale (with a login) and
// xandikos (without), each with one book of 10 000 cards written straight into its storage, in one
// run:
// - the first sync (no state) against one curl run that sends what a correct first sync needs: the
//   book's sync-token PROPFIND and one addressbook-query REPORT, with lup-send's own request bodies,
//   over one connection (the transfer floor); goal at most 1.15;
// - a re-sync without changes against curl sending the bare sync-collection request with the token;
//   goal at most 1.5, and under 2 KB on the wire;
// - against radicale, both against vdirsyncer syncing the same book into a folder (goal: faster),
//   when it is installed and LUP_BENCH_SKIP_VDIRSYNCER is not set.
// Times are real (wall) times: most of each is the server's own work, in another process.
#include "BenchReport.h"
#include "sources/CardDavSource.h"
#include "sources/DavXml.h"
#include "support/RadicaleServer.h"
#include "support/XandikosServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

using namespace lup;
using namespace lup::send;
using lup::test::RadicaleServer;
using lup::test::XandikosServer;

namespace {

// The texts of the report rows in main spell this number out, so they must change with it. The
// five digits in the card file names hold up to 100 000 cards.
constexpr int kCards = 10'000;

// The folder must exist already, as opening a file does not create it. The index is part of UID
// and name, so no two cards are equal. Days stop at 28 and are therefore valid in each month: card
// 100 is born in 1940 + 20, month 1 + 4, day 1 + 16, written 1960-05-17.
void writeCards(const QString& folder) {
    for (int i = 0; i < kCards; ++i) {
        QFile f(folder + QStringLiteral("/card%1.vcf").arg(i, 5, 10, QLatin1Char('0')));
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
}

// Blocks until the program ends, for at most five minutes. A program that cannot start, runs too
// long or exits with an error ends the whole benchmark, so that its short run is not taken for a
// fast one.
void run(const QString& program, const QStringList& args, const QString& folder = {}) {
    QProcess p;
    if (!folder.isEmpty()) p.setWorkingDirectory(folder);
    p.start(program, args);
    if (!p.waitForFinished(300'000) || p.exitCode() != 0) {
        std::fprintf(stderr, "%s %s failed: %s\n", qPrintable(program), qPrintable(args.join(' ')),
                     p.readAllStandardError().constData());
        std::abort();
    }
}

// One server with its book of 10 000 cards, warmed up (servers build caches on the first request).
struct Target {
    // main fills the fields by position, so their order here must match the two initialisers
    // there.
    QString name;
    QString book;
    // Both empty for a server without login; curl() then leaves out its -u option.
    QString user, password;
    // Lies outside the book's own folder, so the state files do not land among the cards.
    QString folder; // for state files
    // Set by warm() and sent by BM_CurlSyncNoChange.
    QString syncToken;
    // From the latest first sync; each iteration overwrites it.
    int firstRequests = 0;
    qint64 wireBytes = 0;

    // Builds a new source on each call, so an iteration shares nothing with the one before except
    // what the state file holds.
    CardDavSource source(const QString& state) const {
        CardDavConfig c;
        c.location = book;
        c.account.user = user;
        c.account.password = password;
        c.timeouts = {900'000, 900'000};
        c.statePath = state;
        return CardDavSource(c);
    }
    QString statePath() const { return folder + "/state.json"; }

    // Must run before the benchmarks do: the re-sync starts from the state file left here, and
    // curl's counterpart needs the token taken from it.
    void warm() {
        const Persons warm = source(QString()).read();
        // An incomplete book would make the later times look better than they are.
        if (warm.persons.size() != size_t(kCards)) {
            std::fprintf(stderr, "%s gave %zu persons, not %d\n", qPrintable(name), warm.persons.size(), kCards);
            std::abort();
        }
        // This second read is the one that leaves the state file opened below.
        source(statePath()).read();
        QFile state(statePath());
        state.open(QIODevice::ReadOnly);
        const QByteArray json = state.readAll();
        // 9 is the length of the searched text "token":" with its quotes, so a match at 20 puts
        // the token's first character at 29; it runs to the next quote. The search relies on JSON
        // without a blank after the colon.
        const qsizetype at = json.indexOf("\"token\":\"") + 9;
        syncToken = QString::fromUtf8(json.mid(at, json.indexOf('"', at) - at));
    }

    // One curl run: each request with its depth and body, over one connection; answers read whole
    // and thrown away.
    void curl(const QList<std::tuple<QByteArray, QByteArray, QByteArray>>& requests) const {
        QStringList args;
        for (const auto& [method, depth, body] : requests) {
            // After --next curl starts a request with fresh options, which is why output, login,
            // method and headers are given again for each one. A single process can keep the
            // connection open between them.
            if (!args.isEmpty()) args << "--next";
            args << "-s" << "-o" << "/dev/null";
            if (!user.isEmpty()) args << "-u" << user + ":" + password;
            args << "-X" << method << "-H" << "Depth: " + depth << "-H" << "Content-Type: application/xml; charset=utf-8"
                 << "--data-binary" << QString::fromUtf8(body) << book;
        }
        run("curl", args);
    }
};

// Depth 0 asks about the book itself, depth 1 reaches the cards in it. The time includes starting
// the curl process.
void BM_CurlFirst(benchmark::State& state, Target* t) {
    for (auto _ : state)
        t->curl({{"PROPFIND", "0", dav::syncTokenBody()}, {"REPORT", "1", dav::addressbookQueryBody()}});
}

void BM_FirstSync(benchmark::State& state, Target* t) {
    for (auto _ : state) {
        // Without this the second iteration would find the first one's state and no longer be a
        // first sync. The separate file name keeps the state that warm() prepared for the re-sync.
        QFile::remove(t->folder + "/first.json");
        CardDavSource source = t->source(t->folder + "/first.json");
        benchmark::DoNotOptimize(source.read());
        t->firstRequests = source.http().requestCount();
    }
}

// Nothing changes the book after warm(), so the token is still current and the answer lists no
// cards.
void BM_CurlSyncNoChange(benchmark::State& state, Target* t) {
    for (auto _ : state)
        t->curl({{"REPORT", "0", dav::syncCollectionBody(t->syncToken)}});
}

void BM_ResyncNoChange(benchmark::State& state, Target* t) {
    for (auto _ : state) {
        CardDavSource source = t->source(t->statePath());
        benchmark::DoNotOptimize(source.read());
        // Both directions count together; the last iteration's sum is the one reported.
        t->wireBytes = source.http().bytesReceived() + source.http().bytesSent();
    }
}

// vdirsyncer from the book into a folder: the first run (discover and sync) and one without changes.
double vdirsyncerSeconds(const Target& t, bool first) {
    const QString home = t.folder + "/vdirsyncer";
    if (first) {
        QDir(home).removeRecursively();
        QDir().mkpath(home + "/contacts");
        // The file is closed at the end of this block, which writes out its buffer before
        // vdirsyncer reads it.
        QFile config(home + "/config");
        config.open(QIODevice::WriteOnly);
        config.write(QStringLiteral("[general]\nstatus_path = \"%1/status/\"\n\n[pair book]\na = \"local\"\n"
                                    "b = \"remote\"\ncollections = null\n\n[storage local]\ntype = \"filesystem\"\n"
                                    "path = \"%1/contacts/\"\nfileext = \".vcf\"\n\n[storage remote]\n"
                                    "type = \"carddav\"\nurl = \"%2\"\nusername = \"%3\"\npassword = \"%4\"\n")
                         .arg(home, t.book, t.user, t.password)
                         .toUtf8());
    }
    // Started after the preparation, so just the vdirsyncer runs are timed.
    QElapsedTimer timer;
    timer.start();
    for (const QStringList& args : first ? QList<QStringList>{{"discover"}, {"sync"}} : QList<QStringList>{{"sync"}}) {
        QProcess p;
        p.start("vdirsyncer", QStringList{"-c", home + "/config"} + args);
        // A question from vdirsyncer then meets the end of its input instead of waiting for an
        // answer until the timeout.
        p.closeWriteChannel();
        if (!p.waitForFinished(600'000) || p.exitCode() != 0) {
            std::fprintf(stderr, "vdirsyncer %s failed: %s\n", qPrintable(args.join(' ')),
                         p.readAllStandardError().constData());
            // Zero means no measurement; main then prints no vdirsyncer rows.
            return 0;
        }
    }
    return timer.elapsed() / 1000.0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    RadicaleServer radicale;
    radicale.addBook("big", "Big");
    writeCards(radicale.path("storage/collection-root/anna/big"));
    radicale.start();
    Target onRadicale{"radicale", radicale.bookUrl("big"), RadicaleServer::kUser, RadicaleServer::kPassword,
                      radicale.path("."), {}, 0, 0};

    XandikosServer xandikos;
    xandikos.start();
    const QString xFolder = xandikos.bookFolder();
    writeCards(xFolder);
    // Xandikos keeps a book in a git repository, so cards written past the server are added and
    // committed by hand. The -c options below give an author, so the commit needs no git settings
    // on the machine.
    run("git", {"add", "-A"}, xFolder);
    run("git", {"-c", "user.name=bench", "-c", "user.email=bench@localhost", "commit", "-q", "-m", "cards"}, xFolder);
    Target onXandikos{"xandikos", xandikos.bookUrl(), {}, {}, xFolder + "/..", {}, 0, 0};

    std::vector<Target*> targets{&onRadicale, &onXandikos};
    for (Target* t : targets) {
        t->warm();
        const std::string n = t->name.toStdString();
        for (auto* b : {benchmark::RegisterBenchmark(("BM_CurlFirst/" + n).c_str(), BM_CurlFirst, t),
                        benchmark::RegisterBenchmark(("BM_FirstSync/" + n).c_str(), BM_FirstSync, t),
                        benchmark::RegisterBenchmark(("BM_CurlSyncNoChange/" + n).c_str(), BM_CurlSyncNoChange, t),
                        benchmark::RegisterBenchmark(("BM_ResyncNoChange/" + n).c_str(), BM_ResyncNoChange, t)})
            b->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
    }
    bench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // The library appends the settings to a benchmark's name, and the order is tried in several
    // forms. Zero means it did not run, for instance because of a filter; report() then shows
    // ratio 0 and a goal as not met.
    const auto real = [&](const std::string& name) {
        for (const std::string suffix : {"/iterations:3/real_time", "/real_time/iterations:3", "/iterations:3"})
            if (const double t = reporter.times(name + suffix).real; t > 0) return t;
        return 0.0;
    };
    for (const Target* t : targets) {
        const std::string n = t->name.toStdString();
        const double first = real("BM_FirstSync/" + n), floor = real("BM_CurlFirst/" + n);
        const double resync = real("BM_ResyncNoChange/" + n), bare = real("BM_CurlSyncNoChange/" + n);
        bench::report({"first CardDAV sync of 10 000 cards, " + n + " / curl sync-token PROPFIND + addressbook-query",
                       first, floor, "ms real", 1.15,
                       "3 runs each, " + n + " on loopback; lup-send made " + std::to_string(t->firstRequests) +
                           " requests"});
        bench::report({"no-change re-sync of 10 000 cards, " + n + " / curl sync-collection with token", resync,
                       bare, "ms real", 1.5, "3 runs each"});
        // The limit serves as baseline: 1536 bytes give 0.75 and meet the goal, 2049 bytes miss
        // it.
        bench::report({"no-change re-sync on the wire, " + n + " / 2 KB", double(t->wireBytes), 2048, "bytes", 1.0,
                       "requests and answers with headers"});
    }

    if (qEnvironmentVariableIsSet("LUP_BENCH_SKIP_VDIRSYNCER") ||
        QStandardPaths::findExecutable("vdirsyncer").isEmpty()) {
        std::printf("report: vdirsyncer: not installed or skipped, not measured\n");
        return 0;
    }
    const double first = real("BM_FirstSync/radicale"), resync = real("BM_ResyncNoChange/radicale");
    // The first run must come before the second, which reuses its configuration, status and
    // contacts. Seconds become milliseconds to match the benchmark times.
    const double vFirst = vdirsyncerSeconds(onRadicale, true) * 1000, vAgain = vdirsyncerSeconds(onRadicale, false) * 1000;
    if (vFirst > 0 && vAgain > 0) {
        bench::report({"first CardDAV sync / vdirsyncer first sync, radicale", first, vFirst, "ms real", 1.0,
                       "one vdirsyncer run"});
        bench::report({"no-change re-sync / vdirsyncer no-change sync, radicale", resync, vAgain, "ms real", 1.0,
                       "one vdirsyncer run"});
    }
    return 0;
}
