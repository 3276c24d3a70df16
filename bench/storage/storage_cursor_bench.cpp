// Walks a table cursor over 100 000 Birthdays rows reading every column, and the bare SQLite loop over
// the same select reading the same columns; reports the ratio of the two (goal: at most 1.5). Also
// empties the table through the cursor from its first row against bare deletes by row id.
#include "storage/Connection.h"
#include "storage/FirstStart.h"
#include "storage/Table.h"
#include "storage/Transaction.h"

#include "BenchReport.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <vector>

using namespace lup::storage;

namespace {

constexpr int kRows = 100000;
// The select the cursor issues for Birthdays ordered by _id.
const char* const kSelect = "SELECT _rowid_, * FROM `Birthdays` ORDER BY `_id`";

struct Fixture {
    QTemporaryDir dir;
    QString path;
    Connection connection;

    Fixture() {
        path = dir.filePath("lup.db");
        ensureDatabase(path, "DE");
        connection.Params.Database = path;
        connection.setConnected(true);
        Transaction t(connection);
        sqlite3_stmt* insert =
            connection.prepareCached("INSERT INTO Birthdays (Name, Birthday, NoYear) VALUES (?, ?, ?)");
        for (int i = 0; i < kRows; ++i) {
            const std::string name = "Person " + std::to_string(i) + " Müller";
            const std::string birthday =
                std::to_string(1 + i % 28) + "." + std::to_string(1 + i % 12) + "." + std::to_string(1940 + i % 80);
            sqlite3_bind_text(insert, 1, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, birthday.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(insert, 3, i % 7 == 0);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        t.Commit();
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_BareSqliteLoop(benchmark::State& state) {
    Fixture& f = fixture();
    sqlite3_stmt* stmt = f.connection.prepareCached(kSelect);
    for (auto _ : state) {
        int64_t sum = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            sum += sqlite3_column_int64(stmt, 0);
            sum += sqlite3_column_int64(stmt, 1);
            const unsigned char* name = sqlite3_column_text(stmt, 2);
            sum += sqlite3_column_bytes(stmt, 2);
            const unsigned char* birthday = sqlite3_column_text(stmt, 3);
            sum += sqlite3_column_bytes(stmt, 3);
            sum += sqlite3_column_int64(stmt, 4);
            benchmark::DoNotOptimize(name);
            benchmark::DoNotOptimize(birthday);
        }
        sqlite3_reset(stmt);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_TableCursorWalk(benchmark::State& state) {
    Fixture& f = fixture();
    Table table(f.connection);
    table.TableName = "Birthdays";
    table.IndexFieldNames = "_id";
    const QString id = "_id", name = "Name", birthday = "Birthday", noYear = "NoYear";
    for (auto _ : state) {
        int64_t sum = 0;
        table.Open();
        for (table.First(); !table.Eof(); table.Next()) {
            sum += table.FieldByName(id).AsInteger();
            sum += table.FieldByName(name).AsString().size();
            sum += table.FieldByName(birthday).AsString().size();
            sum += table.FieldByName(noYear).AsInteger();
        }
        table.Close();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The bare loop again, but making the QString that AsString hands out: shows how much of the ratio
// is Qt's string and how much the layer's own work.
void BM_BareSqliteLoopToQString(benchmark::State& state) {
    Fixture& f = fixture();
    sqlite3_stmt* stmt = f.connection.prepareCached(kSelect);
    for (auto _ : state) {
        int64_t sum = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            sum += sqlite3_column_int64(stmt, 0);
            sum += sqlite3_column_int64(stmt, 1);
            sum += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2)),
                                     sqlite3_column_bytes(stmt, 2))
                       .size();
            sum += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3)),
                                     sqlite3_column_bytes(stmt, 3))
                       .size();
            sum += sqlite3_column_int64(stmt, 4);
        }
        sqlite3_reset(stmt);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// Open and Close alone: how much of the walk is reading the rows in.
void BM_TableCursorOpenOnly(benchmark::State& state) {
    Fixture& f = fixture();
    Table table(f.connection);
    table.TableName = "Birthdays";
    table.IndexFieldNames = "_id";
    for (auto _ : state) {
        table.Open();
        benchmark::DoNotOptimize(table.RecordCount());
        table.Close();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// Emptying the table through the cursor from its first row, as the list import does, against the bare
// loop that reads the row ids and deletes each row by its id; both in a transaction rolled back after
// each run. Removing the first row must not move all the others (that made it quadratic).
void BM_TableDeleteFromFirstRow(benchmark::State& state) {
    Fixture& f = fixture();
    Table table(f.connection);
    table.TableName = "Birthdays";
    table.IndexFieldNames = "_id";
    for (auto _ : state) {
        state.PauseTiming();
        auto t = std::make_unique<Transaction>(f.connection);
        state.ResumeTiming();
        table.Open();
        while (!table.IsEmpty())
            table.Delete();
        table.Close();
        state.PauseTiming();
        t.reset(); // rolled back: the rows are there again
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_BareSqliteDelete(benchmark::State& state) {
    Fixture& f = fixture();
    sqlite3_stmt* select = f.connection.prepareCached(kSelect);
    for (auto _ : state) {
        state.PauseTiming();
        auto t = std::make_unique<Transaction>(f.connection);
        state.ResumeTiming();
        std::vector<int64_t> ids;
        while (sqlite3_step(select) == SQLITE_ROW)
            ids.push_back(sqlite3_column_int64(select, 0));
        sqlite3_reset(select);
        sqlite3_stmt* del = f.connection.prepareCached("DELETE FROM `Birthdays` WHERE _rowid_ = ?");
        for (int64_t id : ids) {
            sqlite3_bind_int64(del, 1, id);
            sqlite3_step(del);
            sqlite3_reset(del);
        }
        state.PauseTiming();
        t.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

BENCHMARK(BM_BareSqliteLoop)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BareSqliteLoopToQString)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TableCursorWalk)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TableCursorOpenOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BareSqliteDelete)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TableDeleteFromFirstRow)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    fixture();
    lup::bench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto name = [](const char* function) { return std::string(function) + "/min_time:2.000"; };
    reporter.reportCpu("cursor walk over 100 000 rows / bare sqlite3_step loop", name("BM_TableCursorWalk"),
                       name("BM_BareSqliteLoop"), 1.5);
    reporter.reportCpu("cursor walk / bare loop that also makes the texts", name("BM_TableCursorWalk"),
                       name("BM_BareSqliteLoopToQString"), 0);
    reporter.reportCpu("emptying 100 000 rows through the cursor / bare deletes by row id",
                       name("BM_TableDeleteFromFirstRow"), name("BM_BareSqliteDelete"), 0);
    benchmark::Shutdown();
    return 0;
}
