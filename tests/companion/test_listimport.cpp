// The receipt and import of a birthday list against a real database file: what ends up in
// Birthdays, when the scan runs, and that a list that is rejected keeps the previous one.
#include "companion/desktop/ListImport.h"
#include "storage/Connection.h"
#include "storage/FirstStart.h"
#include "storage/MessageService.h"
#include "storage/TDbFunctions.h"
#include "storage/Table.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdexcept>
#include <vector>

using namespace lup;
using companion::Resource;

namespace {

// Feeds lists to receiveBirthdayList on a real SQLite file and checks what is stored, what the
// open cursor shows and what the scan after reopening saw. The fixture makes the database in a
// temporary directory and hangs a recording scan on the table's AfterOpen; the host and the
// message service record calls instead of showing anything. reset puts the two previous rows back
// and clears the records, so it has to run before each further list whose counts are checked. Row
// compares by value, which lets whole vectors be compared, order included.
struct Row {
    QString name;
    QString birthday;
    qint64 noYear;
    bool operator==(const Row&) const = default;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// Row. Without it a failed comparison would print the rows as raw bytes.
void PrintTo(const Row& r, std::ostream* os) {
    *os << "{" << r.name.toStdString() << ", " << r.birthday.toStdString() << ", " << r.noYear << "}";
}

// Records what the receipt would show in the tray. reset assigns a fresh object, which also clears
// languageBroken, so a test has to set that flag after the last reset.
class RecordingHost : public companion::ReceiptHost {
public:
    void showReceiptBalloon(const QString& title, const QString& text) override { balloons.push_back({title, text}); }
    void setTrayHint(const QString& hint) override { hints << hint; }
    QString currentMessage8() override {
        if (languageBroken) throw std::runtime_error("Die Tabelle 'Language' ist nicht geöffnet");
        return QStringLiteral("Neue Geburtstagsliste empfangen");
    }
    std::vector<std::pair<QString, QString>> balloons;
    QStringList hints;
    bool languageBroken = false;
};

// Stands for the modal box: during an import nothing may reach it.
class RecordingMessages : public storage::MessageService {
public:
    void ShowMessage(const QString& text) override { shown << text; }
    QStringList shown;
};

// Resource is filled by position, here and in stream: the second member holds the text, the third
// the bytes. Reordering its members would silently change or break both helpers.
Resource text(const QString& t) {
    return {Resource::Kind::Text, t, {}, {}};
}
Resource stream(const QByteArray& b) {
    return {Resource::Kind::Stream, {}, b, {}};
}

// The rows present before a list arrives. A refused list has to leave exactly these, with both
// NoYear values, 0 and 1, intact.
const std::vector<Row> kPrevious{{"Old", "01.01.1950", 0}, {"Older", "02.02.1940", 1}};

class ListImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("lup.db");
        // The file and its tables have to exist before the connection opens it and the table is
        // pointed at Birthdays.
        storage::ensureDatabase(path, "DE");
        connection.Params.Database = path;
        connection.setConnected(true);
        tblBirthdays.TableName = "Birthdays";
        tblBirthdays.IndexFieldNames = "_id";
        tblBirthdays.UpdateTableName = "Birthdays";
        // The scan: walks every row as the reminder scan does and records what it saw.
        tblBirthdays.AfterOpen = [this](storage::Table& t) {
            ++scans;
            // Keeps only the rows of the latest opening, while scans goes on counting all of them
            // until the next reset.
            scanned.clear();
            for (t.First(); !t.Eof(); t.Next())
                scanned.push_back({t.FieldByName("Name").AsString(), t.FieldByName("Birthday").AsString(),
                                   t.FieldByName("NoYear").AsInteger()});
            // Thrown last, so the count and the rows are already recorded when a test lets the
            // scan fail.
            if (scanThrows) throw std::runtime_error("'31.02.1999' ist kein gültiges Datum");
        };
        reset();
    }

    // The file holds the previous list again, the cursor shows it, nothing is recorded yet.
    void reset() {
        // The rows are changed through a different connection, so the cursor is closed before and
        // opened after, and then reads the restored list.
        tblBirthdays.Close();
        exec("DELETE FROM Birthdays");
        for (const Row& r : kPrevious)
            exec(QStringLiteral("INSERT INTO Birthdays (Name, Birthday, NoYear) VALUES ('%1', '%2', %3)")
                     .arg(r.name, r.birthday)
                     .arg(r.noYear));
        tblBirthdays.Open();
        // Opening the table has just run the scan callback. Clearing the count after it makes a
        // later value of 1 mean one further opening.
        scans = 0;
        scanned.clear();
        // The new host has languageBroken off again. scanThrows is not touched here.
        host = RecordingHost();
    }

    // Leaves out the reply callback, so these tests see only the returned outcome.
    // CompanionIsAnsweredOnceBeforeTheRescan passes one itself.
    companion::ImportOutcome receive(const Resource& r) {
        return companion::receiveBirthdayList(r, host, connection, tblBirthdays, dbFunctions);
    }

    // Rows as stored in the file, read through a connection of its own.
    std::vector<Row> storedRows() {
        // A separate connection sees committed data only, so a transaction left open by the import
        // would show up as the old rows. Sorting by _id makes the order part of what is checked.
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "SELECT Name, Birthday, NoYear FROM Birthdays ORDER BY _id", -1, &stmt, nullptr);
        std::vector<Row> rows;
        // The column pointers are valid only until the next step, so the strings are copied at
        // once. A NULL in NoYear reads as 0.
        while (sqlite3_step(stmt) == SQLITE_ROW)
            rows.push_back({QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))),
                            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1))),
                            sqlite3_column_int64(stmt, 2)});
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return rows;
    }

    // Reads the list as the running program's cursor shows it, which can differ from the file
    // until the table is reopened. It leaves the cursor at the end.
    std::vector<Row> cursorRows() {
        std::vector<Row> rows;
        for (tblBirthdays.First(); !tblBirthdays.Eof(); tblBirthdays.Next())
            rows.push_back({tblBirthdays.FieldByName("Name").AsString(),
                            tblBirthdays.FieldByName("Birthday").AsString(),
                            tblBirthdays.FieldByName("NoYear").AsInteger()});
        return rows;
    }

    // Works on a short-lived connection of its own, so the open cursor does not learn of the
    // change. That is what lets a test alter the file like another process. A failed open ends
    // only this helper, not the calling test.
    void exec(const QString& sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        char* error = nullptr;
        const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
        EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
        // SQLite allocates the error text and the caller has to free it; passing null is allowed,
        // so no check is needed.
        sqlite3_free(error);
        sqlite3_close(db);
    }

    void expectBalloonOnce() {
        // Has to be an ASSERT, since the lines below index the first balloon. The count is since
        // the last reset.
        ASSERT_EQ(host.balloons.size(), 1u);
        EXPECT_EQ(host.balloons[0].first, "Wiegenfestwecker");
        EXPECT_EQ(host.balloons[0].second, "Neue Geburtstagsliste empfangen");
        EXPECT_EQ(host.hints, QStringList{"Wiegenfestwecker"});
    }

    // The order of the members matters: the table and dbFunctions take references to the
    // connection and to messageBoxes, so those come first. Destruction runs backwards, so the
    // directory is removed only after the connection is gone.
    QTemporaryDir dir;
    QString path;
    storage::Connection connection;
    storage::Table tblBirthdays{connection};
    RecordingMessages messageBoxes;
    storage::TDbFunctions dbFunctions{connection, messageBoxes};
    RecordingHost host;
    int scans = 0;
    bool scanThrows = false;
    std::vector<Row> scanned;
};

struct ListCase {
    const char* what;
    Resource resource;
    std::vector<Row> rows;
};

TEST_F(ListImportTest, ReplacesTheListAndScansIt) {
    const QString example = "Alpha;24.12.1980;0;Beta;01.02.2001;1;";
    const std::vector<Row> alphaBeta{{"Alpha", "24.12.1980", 0}, {"Beta", "01.02.2001", 1}};
    // Fields are read in groups of three, and an incomplete last group is dropped. In the repeated
    // name, the third group finds Alpha again and overwrites row one with 25.12.1980 and 1, so
    // Beta stays second. In the surrogate case the conversion to UTF-8 turns both lone halves into
    // the same replacement, so two different QStrings become one stored name; the expected value
    // goes through the same conversion.
    const std::vector<ListCase> cases{
        {"the example", text(example), alphaBeta},
        {"without the final separator", text("Alpha;24.12.1980;0;Beta;01.02.2001;1"), alphaBeta},
        {"as a UTF-8 stream", stream(example.toUtf8()), alphaBeta},
        {"a name twice: one row, last values, first position",
         text("Alpha;24.12.1980;0;Beta;01.02.2001;1;Alpha;25.12.1980;1;"),
         {{"Alpha", "25.12.1980", 1}, {"Beta", "01.02.2001", 1}}},
        {"a lone trailing field", text("Alpha;24.12.1980;0;Gamma"), {{"Alpha", "24.12.1980", 0}}},
        {"a trailing group of two fields", text("Alpha;24.12.1980;0;Gamma;03.03.2003"), {{"Alpha", "24.12.1980", 0}}},
        {"an empty text", text(""), {}},
        {"a zero-byte stream", stream(QByteArray()), {}},
        {"names compared exactly; empty NoYear is 0; blanks and line breaks kept",
         text(" Alpha;1.1.2000;;Alpha;2.2.2000;1;alpha;3.3.2000;0;\nDelta; 4.4.2000;0;"),
         {{" Alpha", "1.1.2000", 0}, {"Alpha", "2.2.2000", 1}, {"alpha", "3.3.2000", 0}, {"\nDelta", " 4.4.2000", 0}}},
        {"non-ASCII names",
         stream("Jürgen Ößwald;05.06.1970;0;李雷;07.08.1990;1;"),
         {{"Jürgen Ößwald", "05.06.1970", 0}, {"李雷", "07.08.1990", 1}}},
        {"two names that differ only in unpaired surrogates are stored as one",
         text(QStringLiteral("X") + QChar(0xD800) + ";1.1.2000;0;X" + QChar(0xDC00) + ";2.2.2000;1;"),
         {{QString::fromUtf8((QStringLiteral("X") + QChar(0xD800)).toUtf8()), "2.2.2000", 1}}},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the previous list, so Old and Older turning up in the result would
        // mean that the import added to the list instead of replacing it.
        reset();

        const companion::ImportOutcome outcome = receive(c.resource);

        EXPECT_TRUE(outcome.reply.applied) << outcome.reply.reason.toStdString();
        EXPECT_TRUE(outcome.messages.isEmpty());
        EXPECT_EQ(storedRows(), c.rows);
        EXPECT_EQ(scans, 1); // the reopen after the import, and only that
        EXPECT_EQ(scanned, c.rows);
        EXPECT_EQ(cursorRows(), c.rows);
        EXPECT_TRUE(messageBoxes.shown.isEmpty());
        expectBalloonOnce();
    }
}

// A row another process added after the cursor was read is not deleted through the cursor: a person
// of that name in the list updates it rather than adding a second row.
TEST_F(ListImportTest, RowAddedBehindTheCursorIsUpdatedNotDoubled) {
    // Written after SetUp opened the table, so the cursor has not seen this row.
    exec("INSERT INTO Birthdays (Name, Birthday, NoYear) VALUES ('Late', '09.09.1999', 0)");

    EXPECT_TRUE(receive(text("Alpha;24.12.1980;0;Late;05.05.2005;1;")).reply.applied);

    // Late comes first although the list names it second: its row was updated in place and kept
    // its lower _id, while Alpha was inserted after it.
    const std::vector<Row> expected{{"Late", "05.05.2005", 1}, {"Alpha", "24.12.1980", 0}};
    EXPECT_EQ(storedRows(), expected);
    EXPECT_EQ(scanned, expected);
}

TEST_F(ListImportTest, ByteOrderMarkStaysPartOfTheFirstName) {
    // The literal is split because a hex escape takes as many hex digits as follow: the A of Alpha
    // would otherwise be read as part of \xBF.
    EXPECT_TRUE(receive(stream("\xEF\xBB\xBF"
                               "Alpha;24.12.1980;0;"))
                    .reply.applied);
    // Read as bytes: QString::fromUtf8 would drop the mark again on the way back.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT hex(Name) FROM Birthdays", -1, &stmt, nullptr);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    // EFBBBF is the mark, and 41 6C 70 68 61 spells Alpha.
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "EFBBBF416C706861");
    // No second row: the previous list is gone.
    EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    // And read back through the cursor, by the scan and afterwards, the mark is still there.
    const std::vector<Row> withMark{{QChar(0xFEFF) + QStringLiteral("Alpha"), "24.12.1980", 0}};
    EXPECT_EQ(scanned, withMark);
    EXPECT_EQ(cursorRows(), withMark);
}

TEST_F(ListImportTest, BadNoYearSkipsThatPersonAndIsReportedOnceAfterwards) {
    const companion::ImportOutcome outcome =
        receive(text("Alpha;24.12.1980;0;Beta;01.02.2001;x;Gamma;03.03.2003;1;Alpha;25.12.1980;zwei;"));

    // Beta is missing; the second Alpha could not update the first one.
    const std::vector<Row> expected{{"Alpha", "24.12.1980", 0}, {"Gamma", "03.03.2003", 1}};
    EXPECT_TRUE(outcome.reply.applied);
    // Entries are counted, not persons. Of the four groups, Beta with x and the second Alpha with
    // zwei are skipped, although a row named Alpha is stored.
    EXPECT_TRUE(outcome.reply.reason.contains("2 of 4 entries skipped")) << outcome.reply.reason.toStdString();
    EXPECT_EQ(storedRows(), expected);
    EXPECT_EQ(scans, 1);
    EXPECT_EQ(scanned, expected);
    // No box while importing; both persons are named in the lines for one box afterwards.
    EXPECT_TRUE(messageBoxes.shown.isEmpty());
    EXPECT_EQ(outcome.messages,
              QStringList({"Beta: 'x' ist kein gültiger Integerwert", "Alpha: 'zwei' ist kein gültiger Integerwert"}));
    // The builder's own message service is back in place.
    EXPECT_EQ(&dbFunctions.messageService(), &messageBoxes);
}

TEST_F(ListImportTest, ManySkippedPersonsMakeOneBoundedMessage) {
    // One good entry is needed: if all were skipped, the list would be refused and the previous
    // one kept, as the next test shows.
    QString list = QStringLiteral("Kept;02.02.2002;0;");
    for (int i = 0; i < 30; ++i)
        list += QStringLiteral("P%1;01.01.2000;bad;").arg(i);
    const companion::ImportOutcome outcome = receive(text(list));
    EXPECT_TRUE(outcome.reply.applied);
    EXPECT_EQ(storedRows(), std::vector<Row>({{"Kept", "02.02.2002", 0}}));
    // Of the 30 skipped persons 20 get a line each, and one closing line counts the other 10,
    // which makes 21.
    ASSERT_EQ(outcome.messages.size(), 21);
    EXPECT_EQ(outcome.messages.last(), "… (+10)");
}

// Only an empty text empties the list. A text that is no birthday list (a CSV export, a stray line),
// or whose every entry is skipped, is refused and the stored list stays.
TEST_F(ListImportTest, TextThatNamesNobodyKeepsThePreviousList) {
    // The first three texts never fill a group of three: the CSV and the line break are a single
    // field, and the stream has two. A lone line break is therefore not an empty text and must not
    // clear the list. The last text has two full groups, but neither NoYear is a number, hence the
    // other reason.
    const struct {
        Resource resource;
        const char* reason;
    } cases[] = {
        {text("Anna,12/16/1990\nBob,01/02/1980"), "the text names no birthday"},
        {stream("Anna;12/16/1990"), "the text names no birthday"},
        {text("\n"), "the text names no birthday"},
        {text("P1;01.01.2000;bad;P2;02.02.2000;x;"), "no entry of the list could be stored"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        reset();
        const companion::ImportOutcome outcome = receive(c.resource);
        EXPECT_FALSE(outcome.reply.applied);
        EXPECT_TRUE(outcome.reply.reason.startsWith(c.reason)) << outcome.reply.reason.toStdString();
        EXPECT_TRUE(outcome.reply.reason.endsWith("the previous list is kept")) << outcome.reply.reason.toStdString();
        EXPECT_EQ(storedRows(), kPrevious);
        EXPECT_EQ(cursorRows(), kPrevious);
        // The cursor still shows the old rows, yet the scan callback has not run: a refused list
        // must not set off a new reminder scan.
        EXPECT_EQ(scans, 0);
    }
}

TEST_F(ListImportTest, StreamThatIsNotUtf8KeepsThePreviousList) {
    // A byte that never occurs in UTF-8, an overlong form, an encoded surrogate and a sequence cut
    // off at the end. Three of them begin with a complete, valid entry for Alpha, which must not
    // be stored either.
    const QByteArray invalid[] = {"Alpha;24.12.1980;0;B\xFF;01.01.2000;0;", "\xC0\xAF;1.1.2000;0;",
                                  "Alpha;24.12.1980;0;\xED\xA0\x80;1.1.2000;0;", "Alpha;24.12.1980;0;\xE2\x82"};
    for (const QByteArray& bytes : invalid) {
        SCOPED_TRACE(bytes.toHex().toStdString());
        reset();

        const companion::ImportOutcome outcome = receive(stream(bytes));

        EXPECT_FALSE(outcome.reply.applied);
        EXPECT_EQ(outcome.reply.reason, "the list is not valid UTF-8");
        EXPECT_EQ(storedRows(), kPrevious);
        EXPECT_EQ(cursorRows(), kPrevious); // the cursor shows the stored list again
        EXPECT_EQ(scans, 0);
        EXPECT_TRUE(messageBoxes.shown.isEmpty());
        EXPECT_TRUE(outcome.messages.isEmpty());
        // The balloon announces the receipt, not the success, so it appears for a refused list
        // too.
        expectBalloonOnce();
    }

    // The cursor's scan is still attached: the next good list is scanned.
    EXPECT_TRUE(receive(text("Alpha;24.12.1980;0;")).reply.applied);
    EXPECT_EQ(scans, 1);
}

TEST_F(ListImportTest, DatabaseErrorRollsTheWholeImportBack) {
    // A person the database refuses halfway through the list.
    exec("CREATE TRIGGER refuse BEFORE INSERT ON Birthdays WHEN NEW.Name = 'Boom' "
         "BEGIN SELECT RAISE(ABORT, 'refused by trigger'); END");

    // Alpha is stored before Boom fails. RAISE(ABORT) undoes only the failing statement and leaves
    // the transaction open, so bringing back the old rows depends on the importer rolling back.
    const companion::ImportOutcome outcome = receive(text("Alpha;24.12.1980;0;Boom;01.01.2000;0;Gamma;03.03.2003;1;"));

    EXPECT_FALSE(outcome.reply.applied);
    // The reply to the companion stays general; the particulars are in storeFailure and
    // failureDetail, tested further down.
    EXPECT_EQ(outcome.reply.reason, "the list could not be stored (database error)");
    EXPECT_EQ(storedRows(), kPrevious);
    EXPECT_EQ(cursorRows(), kPrevious);
    EXPECT_EQ(scans, 0);
    EXPECT_TRUE(messageBoxes.shown.isEmpty());
    EXPECT_TRUE(outcome.messages.isEmpty());
    // Nothing of the failed run stays open: the next list goes through.
    EXPECT_TRUE(receive(text("Alpha;24.12.1980;0;")).reply.applied);
    // The trigger is still there but fires only for Boom, so this list passes.
    EXPECT_EQ(storedRows(), (std::vector<Row>{{"Alpha", "24.12.1980", 0}}));
}

TEST_F(ListImportTest, LockedDatabaseRejectsTheListAndKeepsIt) {
    // Another process holds the write lock for longer than the busy timeout allows.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    // Runs on the same thread that holds the lock, so waiting cannot succeed and the call returns
    // only once the importer gives up.
    const companion::ImportOutcome outcome = receive(text("Alpha;24.12.1980;0;"));

    // The lock is released before the checks, so that storedRows does not run into it.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_FALSE(outcome.reply.applied);
    EXPECT_EQ(storedRows(), kPrevious);
    EXPECT_EQ(cursorRows(), kPrevious);
    EXPECT_EQ(scans, 0);
    expectBalloonOnce();
}

TEST_F(ListImportTest, ScanErrorAfterTheImportIsDiscardedAndKeepsTheList) {
    // Set after SetUp has opened the table, so the first opening to fail is the one that follows
    // the import.
    scanThrows = true;
    const companion::ImportOutcome outcome = receive(text("Alpha;31.02.1999;0;Beta;01.02.2001;1;"));
    const std::vector<Row> expected{{"Alpha", "31.02.1999", 0}, {"Beta", "01.02.2001", 1}};
    // The import does not check dates: 31.02.1999 is stored as text and only the scan stumbles
    // over it. By then the list is stored, so the reply stays positive.
    EXPECT_TRUE(outcome.reply.applied);
    EXPECT_EQ(scans, 1);
    EXPECT_EQ(storedRows(), expected);
    EXPECT_TRUE(messageBoxes.shown.isEmpty());
}

TEST_F(ListImportTest, UnusableLanguageRowEndsTheReceiptBeforeAnythingIsTouched) {
    // currentMessage8 throws from here on. The receipt has to turn that into a refused reply with
    // a reason instead of letting the exception out to its caller.
    host.languageBroken = true;
    const companion::ImportOutcome outcome = receive(text("Alpha;24.12.1980;0;"));
    EXPECT_FALSE(outcome.reply.applied);
    EXPECT_FALSE(outcome.reply.reason.isEmpty());
    EXPECT_EQ(storedRows(), kPrevious);
    EXPECT_EQ(scans, 0);
}

} // namespace

TEST_F(ListImportTest, CompanionIsAnsweredOnceBeforeTheRescan) {
    struct Case {
        const char* what;
        Resource resource;
        bool applied;
    };
    const Case cases[] = {
        {"a good list", text("Alpha;24.12.1980;0;"), true},
        {"a stream that is not UTF-8", stream("Alpha;\xff;0;"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        std::vector<companion::Reply> replies;
        // Starts at -1 so that a callback that never ran cannot be taken for one that ran before
        // any scan.
        int scansAtReply = -1;
        const companion::ImportOutcome outcome =
            companion::receiveBirthdayList(c.resource, host, connection, tblBirthdays, dbFunctions,
                                           [&](const companion::Reply& r) {
                                               replies.push_back(r);
                                               scansAtReply = scans;
                                           });
        // Exactly one answer in both cases, and as an ASSERT because the next lines index it.
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].applied, c.applied);
        EXPECT_EQ(replies[0].reason, outcome.reply.reason);
        EXPECT_EQ(scansAtReply, 0); // answered before the reopened cursor scanned
        EXPECT_EQ(scans, c.applied ? 1 : 0);
    }
}

TEST_F(ListImportTest, AListThatCannotBeStoredSaysWhy) {
    struct Case {
        const char* name;
        // damage runs after reset, and repair has to undo it completely before the next case,
        // because reset itself writes to Birthdays.
        std::function<void()> damage, repair;
        companion::StoreFailure failure;
        const char* detail;
    };
    // Declared outside the cases because the first one opens it in damage and closes it in repair;
    // both lambdas capture it by reference.
    sqlite3* other = nullptr;
    const Case cases[] = {
        {"locked by another process",
         [&] {
             // A short wait keeps this case quick; repair sets 5000 again for the cases that
             // follow.
             connection.setBusyTimeout(100);
             sqlite3_open(path.toUtf8().constData(), &other);
             ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
         },
         [&] {
             sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
             sqlite3_close(other);
             connection.setBusyTimeout(5000);
         },
         companion::StoreFailure::Locked, ""},
        {"NoYear column missing", [&] { exec("ALTER TABLE Birthdays DROP COLUMN NoYear"); },
         [&] { exec("ALTER TABLE Birthdays ADD COLUMN NoYear INTEGER"); }, companion::StoreFailure::MissingColumn,
         "NoYear"},
        {"refused by the database",
         [&] {
             // Without a WHEN clause the trigger refuses every insert, and its message has to come
             // back as the failure detail.
             exec("CREATE TRIGGER refuse BEFORE INSERT ON Birthdays BEGIN SELECT RAISE(ABORT, 'refused'); END");
         },
         [&] { exec("DROP TRIGGER refuse"); }, companion::StoreFailure::Other, "refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        const std::vector<Row> before = storedRows();
        c.damage();
        const companion::ImportOutcome outcome = receive(text("Alpha;24.12.1980;0;"));
        // Repaired before anything is checked: storedRows selects NoYear, which is missing in the
        // second case, and would meet the lock in the first.
        c.repair();
        EXPECT_FALSE(outcome.reply.applied);
        EXPECT_EQ(outcome.storeFailure, c.failure);
        // What the detail holds depends on the kind of failure: empty for a lock, the column's
        // name for a missing column, the database's own message otherwise.
        EXPECT_EQ(outcome.failureDetail, c.detail);
        // The previous list stays (a column dropped and added again has lost its values, nothing else).
        const std::vector<Row> after = storedRows();
        ASSERT_EQ(after.size(), before.size());
        // NoYear is left out of the comparison: after the column was dropped and added again it is
        // NULL and reads as 0, while Older had 1.
        for (size_t i = 0; i < after.size(); ++i) {
            EXPECT_EQ(after[i].name, before[i].name);
            EXPECT_EQ(after[i].birthday, before[i].birthday);
        }
        EXPECT_TRUE(messageBoxes.shown.isEmpty());
    }
    // A list refused for its content, or stored, is no storage failure.
    reset();
    EXPECT_EQ(receive(stream("\xff")).storeFailure, companion::StoreFailure::None);
    EXPECT_EQ(receive(text("Alpha;24.12.1980;0;")).storeFailure, companion::StoreFailure::None);
}
