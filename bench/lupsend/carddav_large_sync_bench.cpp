// A first `lup-send sync` of one book of 100 000 cards from radicale on loopback, the cards written
// straight into radicale's storage, many of them with equal names (told apart: distinct-names = true).
// In one run, three times each:
// - the real lup-send program (`sync --dry-run`, a fresh state folder each time) against curl sending
//   one addressbook-query REPORT for the same book (the transfer floor), goal at most 1.5, and against
//   curl asking the book's sync-token first as a first sync must, goal at most 1.15;
// - lup-send's peak resident memory against the size of curl's answer, for information;
// - every person arrives: the run must count 100 000 persons, all added, or the benchmark fails.
// radicale builds its cache of the cards on the first request (minutes for this book), and the history
// of every card on the first sync-token asked: neither is measured (one curl and one sync before).
// Times are real (wall) times, most of each is radicale's own work in another process.
#include "BenchReport.h"
#include "support/RadicaleServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace lup;
using lup::test::RadicaleServer;

namespace {

constexpr int kCards = 100'000;

// A program's exit status and peak resident memory (KiB); stdout and stderr go to files.
struct Ran {
    int status = -1;
    long peakKiB = 0;
    double cpuMs = 0; // user and system
};

Ran run(const QStringList& args, const QString& out, const QString& err, const QStringList& extraEnv = {}) {
    std::vector<QByteArray> argBytes, envBytes;
    for (const QString& a : args)
        argBytes.push_back(a.toLocal8Bit());
    for (char** e = environ; *e; ++e)
        envBytes.emplace_back(*e);
    for (const QString& e : extraEnv)
        envBytes.push_back(e.toLocal8Bit());
    std::vector<char*> argv, envp;
    for (QByteArray& a : argBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (QByteArray& e : envBytes)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, QFile::encodeName(out).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, 2, QFile::encodeName(err).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    Ran ran;
    if (posix_spawnp(&pid, argv[0], &files, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        rusage usage{};
        if (wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status)) {
            ran.status = WEXITSTATUS(status);
            ran.peakKiB = usage.ru_maxrss;
            ran.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                        (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
        }
    }
    posix_spawn_file_actions_destroy(&files);
    return ran;
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Thrown to end the benchmark, radicale stopped and its folder removed on the way out.
struct Failed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const char* what, const QString& detail) {
    throw Failed(std::string(what) + ": " + detail.left(2000).toStdString());
}

struct Setup {
    RadicaleServer server;
    QTemporaryDir dir;
    QString book;

    Setup() {
        server.addBook("big", "Big");
        // As in the vCard reading benchmark: each name shared by four contacts, one card in a hundred
        // of one name that grows with the book.
        const QString folder = server.path("storage/collection-root/anna/big/");
        for (int i = 0; i < kCards; ++i) {
            const bool same = i % 100 == 0;
            const int k = same ? i / 100 : i;
            const QString name = same ? QStringLiteral("Same Name") : QStringLiteral("Person %1").arg(i % (kCards / 4));
            QFile f(folder + QStringLiteral("card%1.vcf").arg(i, 6, 10, QLatin1Char('0')));
            if (!f.open(QIODevice::WriteOnly)) fail("cannot write a card", f.fileName());
            f.write(
                QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:card-%1\r\nFN:%2 M\u00fcller\r\n"
                               "N:M\u00fcller;%2;;;\r\nBDAY:%3-%4-%5\r\nEMAIL:person%1@example.org\r\nEND:VCARD\r\n")
                    .arg(i)
                    .arg(name)
                    .arg(1940 + k % 80)
                    .arg(1 + (k / 80) % 12, 2, 10, QLatin1Char('0'))
                    .arg(1 + (k / 960 + k) % 28, 2, 10, QLatin1Char('0'))
                    .toUtf8());
        }
        server.start();
        book = server.bookUrl("big");
        QDir().mkpath(dir.filePath("config/lup-send"));
        QFile pass(dir.filePath("anna.pass"));
        pass.open(QIODevice::WriteOnly);
        pass.write(QByteArray(RadicaleServer::kPassword) + "\n");
        pass.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        pass.close();
        QFile conf(dir.filePath("config/lup-send/sync.conf"));
        conf.open(QIODevice::WriteOnly);
        conf.write(QStringLiteral("[big]\nsource = %1\nuser = %2\npassword = file:%3\ndesktop = 127.0.0.1:9\n"
                                  "date-format = d.m.y\ndistinct-names = true\n")
                       .arg(book, RadicaleServer::kUser, pass.fileName())
                       .toUtf8());
        conf.close();
        std::printf("radicale reads the %d cards into its cache...\n", kCards);
        std::fflush(stdout);
        QElapsedTimer warm;
        warm.start();
        curl(); // not measured
        std::printf("...%.0f s; and the cards' history for its first sync-token...\n", warm.restart() / 1e3);
        std::fflush(stdout);
        sync(); // not measured either: radicale keeps a history entry per card from the first token on
        std::printf("...%.0f s\n", warm.elapsed() / 1e3);
    }

    Ran curl() const {
        const Ran ran = run({"curl", "-s", "-S", "-o", "/dev/null", "-w", "%{size_download}", "-u",
                             QStringLiteral("%1:%2").arg(RadicaleServer::kUser, RadicaleServer::kPassword), "-X",
                             "REPORT", "-H", "Depth: 1", "-H", "Content-Type: application/xml", "--data-binary",
                             "<?xml version=\"1.0\"?><C:addressbook-query xmlns=\"DAV:\" "
                             "xmlns:C=\"urn:ietf:params:xml:ns:carddav\"><prop><getetag/><C:address-data>"
                             "<C:prop name=\"FN\"/><C:prop name=\"N\"/><C:prop name=\"BDAY\"/></C:address-data>"
                             "</prop></C:addressbook-query>",
                             book},
                            dir.filePath("curl.out"), dir.filePath("curl.err"));
        if (ran.status != 0) fail("curl failed", QString::fromUtf8(readFile(dir.filePath("curl.err"))));
        return ran;
    }

    // The book's sync-token, which a first sync asks before its query.
    void curlToken() const {
        const Ran ran =
            run({"curl", "-s", "-S", "-o", "/dev/null", "-u",
                 QStringLiteral("%1:%2").arg(RadicaleServer::kUser, RadicaleServer::kPassword), "-X", "PROPFIND", "-H",
                 "Depth: 0", "-H", "Content-Type: application/xml", "--data-binary",
                 "<?xml version=\"1.0\"?><propfind xmlns=\"DAV:\"><prop><sync-token/></prop></propfind>", book},
                dir.filePath("token.out"), dir.filePath("token.err"));
        if (ran.status != 0) fail("curl failed", QString::fromUtf8(readFile(dir.filePath("token.err"))));
    }

    // A first sync: no state from an earlier run.
    Ran sync() const {
        QDir(dir.filePath("state")).removeRecursively();
        const Ran ran =
            run({QStringLiteral(LUP_SEND_BIN), "sync", "--dry-run"}, dir.filePath("sync.out"), dir.filePath("sync.err"),
                {"XDG_CONFIG_HOME=" + dir.filePath("config"), "XDG_STATE_HOME=" + dir.filePath("state")});
        const QByteArray out = readFile(dir.filePath("sync.out"));
        if (ran.status != 0) fail("lup-send sync failed", QString::fromUtf8(readFile(dir.filePath("sync.err"))));
        const QByteArray summary = "[big] 100000 persons: 100000 added, 0 removed, 0 changed; nothing sent (--dry-run)";
        if (!out.contains(summary)) fail("not every person arrived", QString::fromUtf8(out.right(500)));
        return ran;
    }
};

Setup* setup = nullptr;
long syncPeakKiB = 0;
double syncCpuMs = 0; // of all runs (3, or 3 per repetition with --benchmark_repetitions)
int syncRuns = 0;
double answerKiB = 0;

void BM_CurlAddressbookQuery(benchmark::State& state) {
    for (auto _ : state) {
        setup->curl();
        answerKiB = readFile(setup->dir.filePath("curl.out")).toDouble() / 1024;
    }
}

void BM_CurlTokenAndQuery(benchmark::State& state) {
    for (auto _ : state) {
        setup->curlToken();
        setup->curl();
    }
}

void BM_LupSendFirstSync(benchmark::State& state) {
    for (auto _ : state) {
        const Ran ran = setup->sync();
        syncPeakKiB = std::max(syncPeakKiB, ran.peakKiB);
        syncCpuMs += ran.cpuMs;
        ++syncRuns;
    }
}

void measure() {
    Setup s;
    setup = &s;
    for (auto* b : {benchmark::RegisterBenchmark("BM_CurlAddressbookQuery", BM_CurlAddressbookQuery),
                    benchmark::RegisterBenchmark("BM_CurlTokenAndQuery", BM_CurlTokenAndQuery),
                    benchmark::RegisterBenchmark("BM_LupSendFirstSync", BM_LupSendFirstSync)})
        b->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
    bench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const auto real = [&](const char* name) {
        for (const std::string suffix : {"/iterations:3/real_time", "/real_time/iterations:3", "/iterations:3"})
            if (const double t = reporter.times(name + suffix).real; t > 0) return t;
        return 0.0;
    };
    bench::report({"first lup-send sync of 100 000 cards from radicale / curl addressbook-query REPORT",
                   real("BM_LupSendFirstSync"), real("BM_CurlAddressbookQuery"), "ms real", 1.5,
                   "3 runs each, the lup-send program with --dry-run, every person counted"});
    bench::report({"first lup-send sync of 100 000 cards from radicale / curl sync-token PROPFIND + addressbook-query",
                   real("BM_LupSendFirstSync"), real("BM_CurlTokenAndQuery"), "ms real", 1.15,
                   "3 runs each: what a first sync needs, the token asked before the cards"});
    const std::string runs = std::to_string(syncRuns) + " runs";
    bench::report({"lup-send's own CPU time in that sync / its wall time", syncRuns ? syncCpuMs / syncRuns : 0,
                   real("BM_LupSendFirstSync"), "ms", 0, "user and system, mean of " + runs + " (getrusage)"});
    bench::report({"peak memory of that lup-send sync / the size of the answer to curl", double(syncPeakKiB), answerKiB,
                   "KiB", 0, "the largest of " + runs + " (getrusage)"});
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    try {
        measure();
    } catch (const Failed& e) {
        std::fprintf(stderr, "carddav_large_sync_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
