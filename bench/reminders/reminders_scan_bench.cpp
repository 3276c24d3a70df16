// The birthday scan over 100 000 rows of a real SQLite file (cursor open plus scan), with none and
// with all rows due, against the bare SQLite loop reading the same rows; prints the ratios.
#include "reminders/BirthdayScan.h"
#include "storage/Connection.h"
#include "storage/Table.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <clocale>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <sqlite3.h>
#include <string>

using namespace lup::reminders;
using lup::storage::Connection;
using lup::storage::Table;

namespace {

constexpr int kRows = 100000;

class FixedClock final : public Clock {
public:
    QDate today() const override { return QDate(2019, 12, 30); }
    QDateTime now() const override { return QDateTime(today(), QTime(10, 0)); }
};

class CountingCenter final : public NotificationCenter {
public:
    void PresentNotification(const Notification& n) override { count += n.AlertBody.size() > 0; }
    long count = 0;
};

// One database file per case: every row today (all due) or on 15 June (none due).
struct Database {
    QTemporaryDir dir;
    QString path;
    explicit Database(bool allDue) {
        path = dir.filePath("lup.db");
        Connection db;
        db.Params.Database = path;
        db.setConnected(true);
        db.exec("CREATE TABLE Birthdays (_id INTEGER PRIMARY KEY, Name TEXT, Birthday TEXT, NoYear INTEGER)");
        db.exec("CREATE TABLE Data (_id INTEGER PRIMARY KEY, Language TEXT, Reminder1 INTEGER, Reminder2 INTEGER, "
                "Reminder3 INTEGER, Reminder4 INTEGER)");
        db.exec("INSERT INTO Data VALUES (1, 'DE', 1, 3, 7, 14)");
        // The benchmark's own constants; a recursive CTE writes the rows in one statement.
        const QString day = allDue ? "30.12." : "15.06.";
        db.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + QString::number(kRows) +
                ") INSERT INTO Birthdays (Name, Birthday, NoYear) SELECT 'Person ' || i, '" + day +
                "' || (1930 + i % 80), i % 2 FROM n");
    }
};

Database& database(bool allDue) {
    static Database none(false), all(true);
    return allDue ? all : none;
}

void BareSqliteLoop(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(database(false).path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    for (auto _ : state) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "SELECT _id, Name, Birthday, NoYear FROM Birthdays ORDER BY _id", -1, &stmt, nullptr);
        long bytes = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int c = 0; c < 4; ++c) {
                sqlite3_column_text(stmt, c);
                bytes += sqlite3_column_bytes(stmt, c);
            }
        }
        sqlite3_finalize(stmt);
        benchmark::DoNotOptimize(bytes);
    }
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kRows);
}

void Scan(benchmark::State& state, bool allDue) {
    Connection db;
    db.Params.Database = database(allDue).path;
    db.setConnected(true);
    Table tblData(db), tblBirthdays(db);
    tblData.TableName = "Data";
    tblBirthdays.TableName = "Birthdays";
    tblBirthdays.IndexFieldNames = "_id";
    tblData.Open();
    FixedClock clock;
    FixedDateFormat format(ShortDateFormat{DateOrder::DMY, u'.'});
    CountingCenter center;
    BirthdayScan scan(clock, format, center);
    const MessageTemplates templates{
        "Heute:", "Heute wird", "Morgen:", "Morgen wird", "In %days% Tagen:", "In %days% Tagen wird"};
    for (auto _ : state) {
        tblBirthdays.Close();
        tblBirthdays.Open(); // every scan in the application follows an open of the cursor
        scan.ScanBirthdays(tblBirthdays, tblData, templates);
    }
    if (center.count != (allDue ? long(state.iterations()) * kRows : 0)) state.SkipWithError("wrong count");
    state.SetItemsProcessed(state.iterations() * kRows);
}

void ScanNoneDue(benchmark::State& state) {
    Scan(state, false);
}
void ScanAllDue(benchmark::State& state) {
    Scan(state, true);
}

BENCHMARK(BareSqliteLoop)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(ScanNoneDue)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(ScanAllDue)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Passes everything on to the console and keeps the time per iteration of each case.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            // With repetitions, the median stands for the case; mean, stddev and cv are not times to divide.
            const bool aggregate = r.run_type == Run::RT_Aggregate;
            if (aggregate && r.aggregate_name != "median") continue;
            if (!aggregate && medians.count(r.run_name.function_name)) continue;
            if (aggregate) medians.insert(r.run_name.function_name);
            times[r.run_name.function_name] = {r.GetAdjustedRealTime(), r.GetAdjustedCPUTime()};
        }
    }
    std::map<std::string, std::pair<double, double>> times; // real, CPU
    std::set<std::string> medians;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto base = reporter.times.find("BareSqliteLoop");
    if (base != reporter.times.end() && base->second.first > 0 && base->second.second > 0) {
        for (const char* name : {"ScanNoneDue", "ScanAllDue"}) {
            const auto it = reporter.times.find(name);
            if (it != reporter.times.end())
                std::printf("ratio %s / BareSqliteLoop: %.2f real, %.2f CPU%s\n", name,
                            it->second.first / base->second.first, it->second.second / base->second.second,
                            std::string(name) == "ScanNoneDue" ? " (goal: at most 2.00)" : "");
        }
    }
    benchmark::Shutdown();
    return 0;
}
