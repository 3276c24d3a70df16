// The birthday scan over 100 000 rows of a real SQLite file (cursor open plus scan), with none and
// with all rows due, against the bare SQLite loop reading the same rows; reports the ratios.
#include "reminders/BirthdayScan.h"
#include "storage/Connection.h"
#include "storage/Table.h"

#include "BenchReport.h"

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

// Shared by the row insert, the item rates and the expected notification count, so the three
// always agree.
constexpr int kRows = 100000;

// Pins the day, so the rows written for "30.12." are due on every run whatever the machine's date.
// 15 June is 168 days later, far from the reminder values 1, 3, 7 and 14.
class FixedClock final : public Clock {
public:
    QDate today() const override { return QDate(2019, 12, 30); }
    QDateTime now() const override { return QDateTime(today(), QTime(10, 0)); }
};

class CountingCenter final : public NotificationCenter {
public:
    // Adds 1 only for a notification with a non-empty body, so empty ones show up as a wrong total
    // in Scan.
    void PresentNotification(const Notification& n) override { count += n.AlertBody.size() > 0; }
    long count = 0;
};

// One database file per case: every row today (all due) or on 15 June (none due).
struct Database {
    // Removes the folder and the database file when the struct is destroyed, so it must outlive
    // every connection to path.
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
        // The recursion stops once i reaches kRows, which gives exactly that many rows. Row 1 gets
        // the year 1931, row 79 gets 2009 and row 80 starts again at 1930; every second row has
        // NoYear set.
        db.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + QString::number(kRows) +
                ") INSERT INTO Birthdays (Name, Birthday, NoYear) SELECT 'Person ' || i, '" + day +
                "' || (1930 + i % 80), i % 2 FROM n");
    }
};

// The first call builds both files, whichever is asked for; callers make it before their timed
// loop, so the build is not measured.
Database& database(bool allDue) {
    static Database none(false), all(true);
    return allDue ? all : none;
}

void BareSqliteLoop(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(database(false).path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    for (auto _ : state) {
        sqlite3_stmt* stmt = nullptr;
        // Prepared anew in each pass, to match Scan, which reopens its cursor each time.
        sqlite3_prepare_v2(db, "SELECT _id, Name, Birthday, NoYear FROM Birthdays ORDER BY _id", -1, &stmt, nullptr);
        long bytes = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int c = 0; c < 4; ++c) {
                // Asking for the text first makes SQLite convert the integer columns too, so the
                // byte count below is that of the text form.
                sqlite3_column_text(stmt, c);
                bytes += sqlite3_column_bytes(stmt, c);
            }
        }
        // A statement left open would make sqlite3_close refuse with SQLITE_BUSY.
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
    // Matches the stored texts, such as 30.12.1931.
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
    // The count runs over all passes: three passes with all rows due must give 300 000, none due
    // must give 0.
    if (center.count != (allDue ? long(state.iterations()) * kRows : 0)) state.SkipWithError("wrong count");
    state.SetItemsProcessed(state.iterations() * kRows);
}

void ScanNoneDue(benchmark::State& state) {
    Scan(state, false);
}
void ScanAllDue(benchmark::State& state) {
    Scan(state, true);
}

// MinTime becomes part of the reported name as "/min_time:1.000"; main looks the results up by
// that name, so change both together.
BENCHMARK(BareSqliteLoop)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(ScanNoneDue)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(ScanAllDue)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Leaves before any database is built.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    lup::bench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto name = [](const char* function) { return std::string(function) + "/min_time:1.000"; };
    reporter.reportCpu("scan of 100 000 rows, none due / bare loop", name("ScanNoneDue"), name("BareSqliteLoop"), 2.0);
    reporter.reportCpu("scan of 100 000 rows, all due (counting centre) / bare loop", name("ScanAllDue"),
                       name("BareSqliteLoop"), 0);
    benchmark::Shutdown();
    return 0;
}
