// Start-up and idle memory of the real lupWin against a minimal Qt tray program measured in the same
// run: time from process start to the end of the start-up scan over 1 000 birthdays (lupWin prints a
// line there with LUP_TRACE_STARTUP=1; the floor when its icon is shown), and the resident memory of
// both after a second idle in the tray. Needs a desktop (scripts/bench runs it in a private one).
// The report takes medians over all runs (repetitions included): on a busy machine one slow start
// moves the mean a long way. Floor and lupWin alternate, so a burst of load hits both.
// LUP_BENCH_LUPWIN names another lupWin to measure (an earlier build, to compare under equal load).
#include "BenchReport.h"

#include <QByteArray>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <spawn.h>
#include <sqlite3.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
    double startupMs = 0;
    long rssKib = 0;
};

long residentKib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

// Starts program, waits for a stdout line starting with marker, idles, measures, ends it with SIGTERM.
std::optional<Run> measure(const std::string& program, const std::string& marker) {
    int out[2];
    if (pipe(out) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = 0;
    const auto start = Clock::now();
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        return std::nullopt;
    }
    std::string line;
    bool found = false;
    char c = 0;
    while (!found && read(out[0], &c, 1) == 1) {
        if (c != '\n') {
            line += c;
            continue;
        }
        found = line.rfind(marker, 0) == 0;
        line.clear();
    }
    Run run;
    run.startupMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (found) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        run.rssKib = residentKib(pid);
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    close(out[0]);
    if (!found) return std::nullopt;
    return run;
}

// Every run of every repetition, for the report at the end.
struct Samples {
    std::vector<double> floorMs, lupMs, floorKib, lupKib;
};
Samples& samples() {
    static Samples all;
    return all;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A data folder with 1 000 birthdays (two of them due today), a settings file and a runtime folder.
struct Fixture {
    QTemporaryDir dir;
    bool ok = false;

    Fixture() {
        const QString data = dir.path() + "/data", config = dir.path() + "/config", runtime = dir.path() + "/run";
        QDir().mkpath(data + "/Tar!velin");
        QDir().mkpath(config + "/Tar!velin");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile conf(config + "/Tar!velin/lup.conf");
        conf.open(QIODevice::WriteOnly);
        conf.write("[companion]\nPairingPassword=123456\nPort=47899\n");
        conf.close();
        conf.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        setenv("XDG_DATA_HOME", QFile::encodeName(data).constData(), 1);
        setenv("XDG_CONFIG_HOME", QFile::encodeName(config).constData(), 1);
        setenv("XDG_STATE_HOME", QFile::encodeName(dir.path() + "/state").constData(), 1);
        setenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime).constData(), 1);
        setenv("LC_ALL", "C.UTF-8", 1); // short date format %m/%d/%y
        setenv("LUP_AUTOCLOSE_MESSAGES", "1", 1);
        setenv("LUP_TRACE_STARTUP", "1", 1);
        ok = fill(data + "/Tar!velin/lup.db");
    }

    static bool fill(const QString& path) {
        sqlite3* db = nullptr;
        if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK) return false;
        QByteArray sql = "CREATE TABLE Birthdays (_id INTEGER PRIMARY KEY, Name TEXT, Birthday TEXT, NoYear INTEGER);"
                         "CREATE TABLE Data (_id INTEGER PRIMARY KEY, Language TEXT, Reminder1 INTEGER,"
                         " Reminder2 INTEGER, Reminder3 INTEGER, Reminder4 INTEGER);"
                         "INSERT INTO Data VALUES (1, 'EN', 1, 3, 7, 14);"
                         "CREATE TABLE Language (_id INTEGER PRIMARY KEY, Language TEXT, LanguageSelection TEXT,"
                         " lblSettingsLanguage TEXT, lblReminderHeadline TEXT, Reminder1 TEXT, Reminder2 TEXT,"
                         " Reminder3 TEXT, Reminder4 TEXT, Reminder5 TEXT, SelectionReminder2 TEXT,"
                         " SelectionReminder3 TEXT, SelectionReminder4 TEXT, Message0 TEXT, Message1 TEXT,"
                         " Message2 TEXT, Message3 TEXT, Message4 TEXT, Message5 TEXT, Message8 TEXT);"
                         "INSERT INTO Language VALUES (1, 'EN', 'EN', 'Language', 'Reminders', 'One day ahead',"
                         " 'days', 'days', 'days', 'Save', 'off,2,3', 'off,7', 'off,14', 'today.', 'today, turns',"
                         " 'tomorrow.', 'tomorrow, turns', 'in %days% days.', 'in %days% days, turns', 'List');"
                         "BEGIN;";
        const QDate today = QDate::currentDate();
        for (int i = 0; i < 1000; ++i) {
            // Two due today; the others fall on days no reminder is set for.
            const QDate birth = (i % 500 == 0 ? today : today.addDays(40 + i % 200)).addYears(-20 - i % 60);
            sql += QStringLiteral("INSERT INTO Birthdays (Name, Birthday, NoYear) VALUES ('Person %1', '%2', 0);")
                       .arg(i)
                       .arg(birth.toString(QStringLiteral("MM/dd/yy")))
                       .toUtf8();
        }
        sql += "COMMIT;";
        const bool ok = sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(db);
        return ok;
    }
};

void BM_StartupToEndOfScan(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no DISPLAY: run it through scripts/bench (a private desktop)");
        return;
    }
    static Fixture fixture;
    if (!fixture.ok) {
        state.SkipWithError("could not prepare the database");
        return;
    }
    const char* other = std::getenv("LUP_BENCH_LUPWIN");
    const std::string lupWin = other && *other ? other : LUPWIN_BIN;
    double floorMs = 0, lupMs = 0;
    long floorKib = 0, lupKib = 0;
    std::vector<double> floorTimes, lupTimes, floorRss, lupRss;
    int n = 0;
    for (auto _ : state) {
        const auto floor = measure(LUP_FLOOR_BIN, "floor: ready");
        const auto lup = measure(lupWin, "lupWin: start-up finished");
        if (!floor || !lup) {
            state.SkipWithError("a program did not report its start-up");
            return;
        }
        state.SetIterationTime(lup->startupMs / 1000.0);
        floorMs += floor->startupMs;
        lupMs += lup->startupMs;
        floorKib += floor->rssKib;
        lupKib += lup->rssKib;
        floorTimes.push_back(floor->startupMs);
        lupTimes.push_back(lup->startupMs);
        floorRss.push_back(double(floor->rssKib));
        lupRss.push_back(double(lup->rssKib));
        samples().floorMs.push_back(floor->startupMs);
        samples().lupMs.push_back(lup->startupMs);
        samples().floorKib.push_back(double(floor->rssKib));
        samples().lupKib.push_back(double(lup->rssKib));
        ++n;
    }
    state.counters["lupWin_ms"] = lupMs / n;
    state.counters["floor_ms"] = floorMs / n;
    state.counters["startup_ratio"] = lupMs / floorMs;
    state.counters["lupWin_rss_KiB"] = double(lupKib) / n;
    state.counters["floor_rss_KiB"] = double(floorKib) / n;
    state.counters["memory_ratio"] = double(lupKib) / double(floorKib);
    state.counters["startup_ratio_median"] = median(lupTimes) / median(floorTimes);
    state.counters["memory_ratio_median"] = median(lupRss) / median(floorRss);
}
BENCHMARK(BM_StartupToEndOfScan)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    const Samples& s = samples();
    if (s.lupMs.empty()) {
        std::printf("report: start-up and memory: not measured\n");
    } else {
        const std::string note = "medians of " + std::to_string(s.lupMs.size()) + " alternating runs";
        lup::bench::report({"start-up to end of the first scan (1 000 rows) / minimal Qt tray program", median(s.lupMs),
                            median(s.floorMs), "ms", 1.3, note});
        lup::bench::report({"resident memory idle in the tray / minimal Qt tray program", median(s.lupKib),
                            median(s.floorKib), "KiB", 1.2, note});
    }
    benchmark::Shutdown();
    return 0;
}
