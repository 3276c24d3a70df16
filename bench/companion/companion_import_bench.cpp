// The receipt of a list of N persons end to end (balloon, emptying, import, commit, reopening with a
// scan that reads every row) against inserting the same rows in one transaction with bare SQLite;
// reports the ratios for 10 000 persons (goals: at most 2 into an empty list, at most 3 replacing a
// list of the same size) and how the time grows from 10 000 to 100 000.
#include "companion/desktop/ListImport.h"
#include "storage/Connection.h"
#include "storage/FirstStart.h"
#include "storage/MessageService.h"
#include "storage/TDbFunctions.h"
#include "storage/Table.h"

#include "BenchReport.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <sqlite3.h>
#include <string>
#include <vector>

using namespace lup;

namespace {

// One list entry, kept as UTF-8 text so that the same data can be bound straight into SQLite and
// also be turned into list text. noYear is 0 or 1.
struct Person {
    std::string name;
    std::string birthday;
    int noYear;
};

// The same n gives the same persons on each call, so the baseline and the imports handle equal
// rows. Entry 29 is "Person 29 Müller", 2.6.1969, noYear 0 (1 + 29 % 28 = 2, 1 + 29 % 12 = 6, 1940
// + 29 = 1969). Days stop at 28, so the date exists in every month.
std::vector<Person> persons(int n) {
    std::vector<Person> out;
    out.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        out.push_back(
            {"Person " + std::to_string(i) + " Müller",
             std::to_string(1 + i % 28) + "." + std::to_string(1 + i % 12) + "." + std::to_string(1940 + i % 80),
             i % 7 == 0});
    return out;
}

// Every field ends with a semicolon, the last one too, and there are no line breaks between
// persons. Person 0 becomes "Person 0 Müller;1.1.1940;1;".
QString listText(const std::vector<Person>& people) {
    QString text;
    for (const Person& p : people)
        text += QString::fromStdString(p.name) + ';' + QString::fromStdString(p.birthday) + ';' +
                QString::number(p.noYear) + ';';
    return text;
}

// Drops the balloon and the tray hint, so no user interface is drawn within the measured time; the
// message text is a constant.
class QuietHost : public companion::ReceiptHost {
public:
    void showReceiptBalloon(const QString&, const QString&) override {}
    void setTrayHint(const QString&) override {}
    QString currentMessage8() override { return QStringLiteral("Liste empfangen"); }
};

// For statements without result rows. A failure is printed and the program goes on.
void exec(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        std::fprintf(stderr, "%s: %s\n", sql, sqlite3_errmsg(db));
}

// The order of the members matters: dbFunctions and tblBirthdays are built from connection, and
// dir comes first so that it is destroyed last, removing the folder after the connection is gone.
struct Database {
    QTemporaryDir dir;
    storage::Connection connection;
    storage::StderrMessageService messages;
    storage::TDbFunctions dbFunctions{connection, messages};
    storage::Table tblBirthdays{connection};
    // Sum of the text lengths read. The import benchmarks hand it to DoNotOptimize, so the reading
    // pass has a result that is used.
    int64_t scanned = 0;
    bool scanOn = true;

    Database() {
        const QString path = dir.filePath("lup.db");
        storage::ensureDatabase(path, "DE");
        connection.Params.Database = path;
        connection.setConnected(true);
        tblBirthdays.TableName = "Birthdays";
        tblBirthdays.IndexFieldNames = "_id";
        // The scan's reading part: every column of every row, read as the scan reads them.
        tblBirthdays.AfterOpen = [this](storage::Table& t) {
            // Lets emptyQuietly reopen the table without a pass over its rows.
            if (!scanOn) return;
            // The walk leaves the cursor at Eof. BM_ImportReplacingFromFirstRow calls First() to
            // begin from the other end.
            for (t.First(); !t.Eof(); t.Next())
                scanned += t.FieldByName(QStringLiteral("Name")).AsString().size() +
                           t.FieldByName(QStringLiteral("Birthday")).AsString().size() +
                           t.FieldByName(QStringLiteral("NoYear")).AsString().size();
        };
    }

    // The cursor is closed while the rows are deleted behind it with plain SQL, then opened again
    // on the empty table. The scan is switched back on last, so that the reopening inside the next
    // import is counted with its reading pass.
    void emptyQuietly() {
        scanOn = false;
        tblBirthdays.Close();
        exec(connection.handle(), "DELETE FROM Birthdays");
        tblBirthdays.Open();
        scanOn = true;
    }
};

// The table object is never opened here, so no cursor and no scan add to the baseline; only its
// connection is used.
void BM_BareSqliteInsert(benchmark::State& state) {
    const std::vector<Person> people = persons(int(state.range(0)));
    Database db;
    sqlite3* h = db.connection.handle();
    for (auto _ : state) {
        state.PauseTiming();
        // Done with the clock stopped, so each iteration inserts into an empty table and the
        // delete is not counted.
        exec(h, "DELETE FROM Birthdays");
        state.ResumeTiming();
        // One transaction around all rows means one commit for the list; without it SQLite would
        // commit after every insert.
        exec(h, "BEGIN IMMEDIATE");
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(h, "INSERT INTO Birthdays (Name, Birthday, NoYear) VALUES (?, ?, ?)", -1, &insert, nullptr);
        for (const Person& p : people) {
            // SQLITE_STATIC makes SQLite use the string's memory without a copy. That holds
            // because people stays unchanged until the statement is finalized. The length is in
            // bytes, so "ü" counts as two.
            sqlite3_bind_text(insert, 1, p.name.c_str(), int(p.name.size()), SQLITE_STATIC);
            sqlite3_bind_text(insert, 2, p.birthday.c_str(), int(p.birthday.size()), SQLITE_STATIC);
            sqlite3_bind_int(insert, 3, p.noYear);
            sqlite3_step(insert);
            // A statement must be reset before new values can be bound to it for the next person.
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        // The commit is inside the timed part, as it is for the import.
        exec(h, "COMMIT");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Import into an empty table: the same rows as the bare inserts, plus find, rescan and the receipt.
void BM_ImportIntoEmpty(benchmark::State& state) {
    // The list text is built once before the loop, so making it costs no measured time.
    const companion::Resource resource{companion::Resource::Kind::Text, listText(persons(int(state.range(0)))), {}, {}};
    Database db;
    QuietHost host;
    for (auto _ : state) {
        state.PauseTiming();
        db.emptyQuietly();
        state.ResumeTiming();
        const companion::ImportOutcome outcome =
            companion::receiveBirthdayList(resource, host, db.connection, db.tblBirthdays, db.dbFunctions);
        // TimesReporter leaves out runs marked with an error, so a rejected list cannot supply a
        // figure for the report.
        if (!outcome.reply.applied) state.SkipWithError(outcome.reply.reason.toStdString().c_str());
    }
    benchmark::DoNotOptimize(db.scanned);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// What a receipt really does: the previous list of the same size is emptied through the cursor first.
void BM_ImportReplacingList(benchmark::State& state) {
    const companion::Resource resource{companion::Resource::Kind::Text, listText(persons(int(state.range(0)))), {}, {}};
    Database db;
    QuietHost host;
    // An unmeasured first receipt fills the table, so even the first iteration replaces a full
    // list. Each iteration then leaves the same number of rows for the next.
    companion::receiveBirthdayList(resource, host, db.connection, db.tblBirthdays, db.dbFunctions);
    for (auto _ : state) {
        const companion::ImportOutcome outcome =
            companion::receiveBirthdayList(resource, host, db.connection, db.tblBirthdays, db.dbFunctions);
        if (!outcome.reply.applied) state.SkipWithError(outcome.reply.reason.toStdString().c_str());
    }
    benchmark::DoNotOptimize(db.scanned);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same after the cursor was reread without a scan (as after a rejected list): it stands on its first row.
void BM_ImportReplacingFromFirstRow(benchmark::State& state) {
    const companion::Resource resource{companion::Resource::Kind::Text, listText(persons(int(state.range(0)))), {}, {}};
    Database db;
    QuietHost host;
    companion::receiveBirthdayList(resource, host, db.connection, db.tblBirthdays, db.dbFunctions);
    for (auto _ : state) {
        state.PauseTiming();
        // Only the cursor's position differs from BM_ImportReplacingList; moving it is not timed.
        db.tblBirthdays.First();
        state.ResumeTiming();
        const companion::ImportOutcome outcome =
            companion::receiveBirthdayList(resource, host, db.connection, db.tblBirthdays, db.dbFunctions);
        if (!outcome.reply.applied) state.SkipWithError(outcome.reply.reason.toStdString().c_str());
    }
    benchmark::DoNotOptimize(db.scanned);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The argument and MinTime become part of the benchmark's full name, which main rebuilds to look
// up the times. A changed MinTime must be changed there too. The unit must stay milliseconds to
// fit the "ms cpu" labels.
BENCHMARK(BM_BareSqliteInsert)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ImportIntoEmpty)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ImportReplacingList)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
// Appears in the console table only; main makes no report row from it.
BENCHMARK(BM_ImportReplacingFromFirstRow)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    lup::bench::TimesReporter r;
    benchmark::RunSpecifiedBenchmarks(&r);
    // Builds the key under which TimesReporter stored a benchmark, for example
    // "BM_ImportIntoEmpty/10000/min_time:2.000". A key that matches nothing yields zero times and
    // the line "not measured", as does a benchmark filtered out on the command line.
    const auto name = [](const char* function, int n) {
        return std::string(function) + "/" + std::to_string(n) + "/min_time:2.000";
    };
    r.reportCpu("import of 10 000 persons into an empty list / bare inserts", name("BM_ImportIntoEmpty", 10000),
                name("BM_BareSqliteInsert", 10000), 2.0);
    r.reportCpu("import of 10 000 persons replacing 10 000 / bare inserts", name("BM_ImportReplacingList", 10000),
                name("BM_BareSqliteInsert", 10000), 3.0);
    // Linear growth: 100 000 persons take at most ten times as long as 10 000.
    r.reportCpu("import into an empty list, 100 000 / 10 000 persons, per person", name("BM_ImportIntoEmpty", 100000),
                name("BM_ImportIntoEmpty", 10000), 1.0, 0.1, "ms cpu per 10 000");
    // The scale of 0.1 brings 100 000 persons down to the cost of 10 000. If they take 250 ms and
    // 10 000 take 25 ms, the row compares 25 with 25 and the ratio 1.0 just meets the goal.
    r.reportCpu("import replacing a list, 100 000 / 10 000 persons, per person",
                name("BM_ImportReplacingList", 100000), name("BM_ImportReplacingList", 10000), 1.0, 0.1,
                "ms cpu per 10 000");
    // A goal of 0 makes this row information only: it shows how SQLite itself grows, to compare
    // with the two rows above.
    r.reportCpu("bare inserts, 100 000 / 10 000 persons, per person", name("BM_BareSqliteInsert", 100000),
                name("BM_BareSqliteInsert", 10000), 0, 0.1, "ms cpu per 10 000");
    benchmark::Shutdown();
    return 0;
}
