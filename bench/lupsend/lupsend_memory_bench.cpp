// The peak memory of the real lup-send reading one large CardDAV answer against reading the same
// cards in a small one, in the same run: `lup-send sync --dry-run` against a small server on loopback
// (tests/companion/hostile_dav.py) whose address-book query answers 250 MiB, once chunked and once
// with a Content-Length. Its 4 347 cards each come with 60 KB of a property lup-send does not read;
// the baseline is the same cards with 10 bytes of it (about 2 MiB). What the cards cost is in both;
// what grows with the answer's bytes is what the network layer and the reader hold ahead of the
// cards. Goal: at most 1.1 x the small answer's peak. LUP_BENCH_LUP_SEND names another lup-send to
// measure (an earlier build, to compare).
#include "BenchReport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRuns = 3;
constexpr int kCards = 4347; // what 250 MiB of cards with 60 KB each make

// One hostile_dav.py in huge mode; a profile [book] pointing at it.
class Server {
public:
    Server(const QTemporaryDir& dir, int pad, bool length) {
        QStringList args{LUP_HOSTILE_DAV, "--mode", "huge", "--shape", "padded", "--pad", QString::number(pad),
                         "--cards", QString::number(kCards), "--mib", "250", "--lifetime", "900"};
        if (length) args << "--length";
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start("python3", args);
        if (!process_.waitForStarted(10'000) || !process_.waitForReadyRead(20'000)) return;
        port_ = process_.readLine().trimmed().toUShort();
        QDir().mkpath(dir.filePath("config/lup-send"));
        QFile conf(dir.filePath("config/lup-send/sync.conf"));
        if (!conf.open(QIODevice::WriteOnly)) return;
        conf.write(QStringLiteral("[book]\nsource = http://127.0.0.1:%1/book/\nuser = anna\npassword = file:%2\n"
                                  "desktop = 127.0.0.1:9\ndate-format = d.m.y\n")
                       .arg(port_)
                       .arg(dir.filePath("anna.pass"))
                       .toUtf8());
    }
    ~Server() {
        process_.kill();
        process_.waitForFinished(10'000);
    }
    bool ok() const { return port_ != 0; }

private:
    QProcess process_;
    quint16 port_ = 0;
};

// The peak resident set of one `lup-send sync --dry-run` in KiB; 0 when it failed.
long peakKib(const QTemporaryDir& dir) {
    const std::string config = dir.filePath("config").toStdString(), state = dir.filePath("state").toStdString();
    const char* other = std::getenv("LUP_BENCH_LUP_SEND");
    const std::string program = other && *other ? other : LUP_SEND_BIN;
    const pid_t pid = fork();
    if (pid < 0) return 0;
    if (pid == 0) {
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        setenv("XDG_STATE_HOME", state.c_str(), 1);
        if (FILE* null = std::freopen("/dev/null", "w", stdout); !null) _exit(127);
        execl(program.c_str(), program.c_str(), "sync", "--dry-run", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "lup-send sync ended with status %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        return 0;
    }
    return usage.ru_maxrss;
}

// The median peak of kRuns runs against an answer whose cards carry pad bytes each that are not read.
double medianPeak(int pad, bool length) {
    QTemporaryDir dir;
    QFile pass(dir.filePath("anna.pass"));
    if (!pass.open(QIODevice::WriteOnly)) return 0;
    pass.write("s3cret-pass\n");
    pass.close();
    pass.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const Server server(dir, pad, length);
    if (!server.ok()) return 0;
    std::vector<long> peaks;
    for (int i = 0; i < kRuns; ++i) {
        const long kib = peakKib(dir);
        if (kib <= 0) return 0;
        peaks.push_back(kib);
    }
    std::sort(peaks.begin(), peaks.end());
    return double(peaks[peaks.size() / 2]);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    for (const bool length : {false, true}) {
        const double large = medianPeak(60'000, length), small = medianPeak(10, length);
        const std::string how = length ? "with a Content-Length" : "chunked";
        const std::string measurement =
            "lup-send peak memory reading a 250 MiB CardDAV answer / its 4 347 cards in 2 MiB, " + how;
        if (large <= 0 || small <= 0) {
            std::printf("report: %s: not measured\n", measurement.c_str());
            continue;
        }
        lup::bench::report({measurement, large, small, "KiB", 1.1,
                            "medians of 3 runs each, sync --dry-run against a server on loopback"});
    }
    return 0;
}
