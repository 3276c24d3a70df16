// Table cursors over a real database file: order, walking, locating, deleting, the open and scroll
// events, errors naming what is missing, and that no lock stays on the file between calls.
#include "StorageTestSupport.h"
#include "storage/DbError.h"
#include "storage/Query.h"
#include "storage/Table.h"

#include <sqlite3.h>

using namespace lup::storage;
using lup::storage::test::DatabaseTest;

namespace {

// Drives Table cursors through opening, walking, locating and deleting on the connection that
// DatabaseTest provides. Open reads the rows into the cursor, so rows inserted by a Query show up
// only after Close and Open, while Delete changes the cursor and the file together. The fixture
// helpers look at both sides: insertBirthdays fills the file, walk reads a column through the
// cursor, and countRows asks the file. TableName, and IndexFieldNames where the order matters, are
// set before Open.
class TableTest : public DatabaseTest {
protected:
    // Inserts in list order, so _id rises along the list; tests that sort by _id count on this.
    void insertBirthdays(const QStringList& names) {
        Query q(connection);
        q.SQL.Add(QStringLiteral("insert into Birthdays (Name, Birthday, NoYear) values (:Name, :Birthday, :NoYear)"));
        for (const QString& name : names) {
            q.ParamByName(QStringLiteral("Name")).AsString(name);
            q.ParamByName(QStringLiteral("Birthday")).AsString(QStringLiteral("01.02.1990"));
            q.ParamByName(QStringLiteral("NoYear")).AsInteger(0);
            // In a helper a failed ASSERT leaves only the helper: the test is marked as failed,
            // but its body goes on.
            ASSERT_EQ(q.ExecSQL(), 1);
        }
    }

    // Starts with First, so it works wherever the cursor stands, and leaves it on the last row
    // with Eof set. A test that needs a certain row afterwards has to move there itself.
    QStringList walk(Table& table, const char* column = "Name") {
        QStringList seen;
        for (table.First(); !table.Eof(); table.Next())
            seen << table.FieldByName(QString::fromLatin1(column)).AsString();
        return seen;
    }

    // Uses a query of its own, so rows held by an open Table do not matter. The table name goes
    // into the SQL text unquoted, since a name cannot be a bound parameter; it suits plain names
    // only.
    int countRows(const char* table) {
        Query q(connection);
        q.SQL.Add(QStringLiteral("select count(*) as n from %1").arg(QString::fromLatin1(table)));
        q.Open();
        return int(q.FieldByName(QStringLiteral("n")).AsInteger());
    }
};

TEST_F(TableTest, WalksRowsInTheOrderOfTheIndexFields) {
    insertBirthdays({"Carla", "anna", "Bert"});
    Table byId(connection);
    byId.TableName = QStringLiteral("Birthdays");
    byId.IndexFieldNames = QStringLiteral("_id");
    byId.Open();
    EXPECT_EQ(walk(byId), QStringList({"Carla", "anna", "Bert"}));
    EXPECT_EQ(byId.RecordCount(), 3);

    Table byName(connection);
    byName.TableName = QStringLiteral("Birthdays");
    byName.IndexFieldNames = QStringLiteral("Name");
    byName.Open();
    // SQLite's default collation: upper case sorts before lower case.
    EXPECT_EQ(walk(byName), QStringList({"Bert", "Carla", "anna"}));
}

TEST_F(TableTest, FirstNextEofAndRecNoFollowTheRows) {
    insertBirthdays({"A", "B"});
    Table t(connection);
    t.TableName = QStringLiteral("Birthdays");
    t.IndexFieldNames = QStringLiteral("_id");
    int scrolls = 0;
    // Set before Open, so that landing on the first row is counted as scroll 1.
    t.AfterScroll = [&](Table&) { ++scrolls; };
    t.Open();
    EXPECT_EQ(scrolls, 1);
    EXPECT_FALSE(t.Eof());
    EXPECT_EQ(t.RecNo(), 1);
    t.Next();
    EXPECT_EQ(t.RecNo(), 2);
    EXPECT_FALSE(t.Eof());
    EXPECT_EQ(scrolls, 2);
    t.Next(); // past the last row: Eof, the row stays
    EXPECT_TRUE(t.Eof());
    EXPECT_EQ(t.RecNo(), 2);
    EXPECT_EQ(t.FieldByName(QStringLiteral("Name")).AsString(), "B");
    // Next on the last row sets Eof without moving, so no scroll is reported.
    EXPECT_EQ(scrolls, 2);
    t.First();
    EXPECT_EQ(t.RecNo(), 1);
    EXPECT_FALSE(t.Eof());
    EXPECT_EQ(scrolls, 3);
}

TEST_F(TableTest, AfterOpenFiresOnEveryOpenAndReopenSeesNewRows) {
    Table t(connection);
    t.TableName = QStringLiteral("Birthdays");
    int opens = 0;
    // No row count can be -1, so the later checks show what the handler really saw: the rows are
    // already loaded when AfterOpen fires.
    int rowsSeenByHandler = -1;
    t.AfterOpen = [&](Table& table) {
        ++opens;
        rowsSeenByHandler = table.RecordCount();
    };
    t.Open();
    EXPECT_EQ(opens, 1);
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_TRUE(t.Eof());
    // RecNo counts from 1; 0 stands for no row at all.
    EXPECT_EQ(t.RecNo(), 0);
    t.Open(); // already open: nothing happens
    EXPECT_EQ(opens, 1);

    insertBirthdays({"Neu"});
    EXPECT_TRUE(t.IsEmpty()) << "an open cursor keeps the rows it read";
    t.Close();
    EXPECT_FALSE(t.Active());
    t.Open();
    EXPECT_EQ(opens, 2);
    EXPECT_EQ(rowsSeenByHandler, 1);
    EXPECT_EQ(t.FieldByName(QStringLiteral("Name")).AsString(), "Neu");
}

TEST_F(TableTest, LocateMatchesWholeValueCaseSensitively) {
    insertBirthdays({"anna", "Anna B", "Anna", "Anna"});
    Table t(connection);
    t.TableName = QStringLiteral("Birthdays");
    t.IndexFieldNames = QStringLiteral("_id");
    t.Open();
    // Away from row 1, a failed search that moved the cursor to the start would be noticed.
    t.Next(); // stand on row 2
    int scrolls = 0;
    // Set only now, so that the scrolls of Open and Next are not counted.
    t.AfterScroll = [&](Table&) { ++scrolls; };

    struct Case {
        const char* value;
        bool found;
        int recNo;
    };
    // The cases share one cursor, so a miss expects the row where the hit before left it. "Anna"
    // passes over "Anna B" in row 2 and takes the first of two equal names, row 3. "anna" is then
    // found in row 1, above the current row, so the search does not start from where the cursor
    // stands. The empty value matches nothing and stays on row 1.
    const Case cases[] = {{"ANNA", false, 2}, {"Ann", false, 2}, {"Anna", true, 3}, {"anna", true, 1}, {"", false, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(t.Locate(QStringLiteral("Name"), QString::fromUtf8(c.value)), c.found) << c.value;
        EXPECT_EQ(t.RecNo(), c.recNo) << c.value;
    }
    // Two of the five searches hit; the misses fire no scroll.
    EXPECT_EQ(scrolls, 2);
    // An integer column is compared by its decimal text.
    EXPECT_TRUE(t.Locate(QStringLiteral("_id"), QStringLiteral("4")));
    EXPECT_EQ(t.RecNo(), 4);
}

TEST_F(TableTest, DeleteRemovesTheRowFromTheFileAndMovesToTheNext) {
    insertBirthdays({"A", "B", "C"});
    Table t(connection);
    t.TableName = QStringLiteral("Birthdays");
    // The other tests that delete leave this unset, and Delete works there too.
    t.UpdateTableName = QStringLiteral("Birthdays");
    t.IndexFieldNames = QStringLiteral("_id");
    t.Open();
    t.Next();
    t.Delete(); // B
    // C moves up into the place of B, so the number stays 2.
    EXPECT_EQ(t.RecNo(), 2);
    EXPECT_EQ(t.FieldByName(QStringLiteral("Name")).AsString(), "C");
    EXPECT_FALSE(t.Eof());
    t.Delete(); // C, the last row: the new last row with Eof
    EXPECT_TRUE(t.Eof());
    // Only A is left, so the cursor falls back from row 2 to row 1.
    EXPECT_EQ(t.RecNo(), 1);
    EXPECT_EQ(countRows("Birthdays"), 1);

    t.Close();
    t.Open();
    EXPECT_EQ(walk(t), QStringList({"A"}));

    // The import's way of emptying the table.
    insertBirthdays({"D", "E"});
    // The open cursor does not know D and E yet; without a reopen the loop would end with both
    // still in the file.
    t.Close();
    t.Open();
    while (!t.IsEmpty())
        t.Delete();
    EXPECT_EQ(countRows("Birthdays"), 0);
    EXPECT_THROW(t.Delete(), DbError);
}

// Deleting at the front, in the middle and at the end, with moves in between: after every step the
// cursor shows the rows left, in order, with the current row and RecNo of a plain list, and the
// file holds the same rows.
TEST_F(TableTest, DeletesAnywhereKeepTheOrderAndRecNoOfTheRowsLeft) {
    QStringList model;
    for (int i = 1; i <= 12; ++i)
        model << QStringLiteral("r%1").arg(i);
    insertBirthdays(model);
    Table t(connection);
    t.TableName = QStringLiteral("Birthdays");
    t.IndexFieldNames = QStringLiteral("_id");
    t.Open();

    // The model mirrors the cursor: RecNo must be current + 1, and eof is set by a Next on the
    // last row or by deleting the last row.
    int current = 0; // index into model
    bool eof = false;
    enum Op { First, Next, Locate, Delete };
    // Traced: r1 and r2 go, two moves lead to r5, which goes, then First and Delete take r3.
    // Deleting r12 sets Eof and falls back to r11, which the next Delete takes while Eof is still
    // set. After that r7, r6 and r4 go, which leaves r8, r9 and r10.
    const std::pair<Op, const char*> steps[] = {
        {Delete, ""}, {Delete, ""},    {Next, ""},   {Next, ""},     {Delete, ""},   {First, ""},
        {Delete, ""}, {Locate, "r12"}, {Delete, ""}, {Delete, ""},   {Locate, "r7"}, {Delete, ""},
        {First, ""},  {Next, ""},      {Delete, ""}, {Locate, "r4"}, {Delete, ""},
    };
    for (const auto& [op, name] : steps) {
        switch (op) {
        case First:
            t.First();
            current = 0;
            eof = false;
            break;
        case Next:
            t.Next();
            if (current + 1 < model.size())
                ++current;
            else
                eof = true;
            break;
        case Locate:
            ASSERT_TRUE(t.Locate(QStringLiteral("Name"), QString::fromLatin1(name)));
            current = int(model.indexOf(QString::fromLatin1(name)));
            eof = false;
            break;
        case Delete:
            t.Delete();
            model.removeAt(current);
            // Removing an entry moves the later ones up, so current already names the next row
            // unless the last one went.
            eof = current >= model.size();
            // The steps never empty the list; if they did, current would become -1 and the name
            // check below would read outside it.
            if (eof) current = int(model.size()) - 1;
            break;
        }
        // The step is printed as its number in Op: 0 First, 1 Next, 2 Locate, 3 Delete.
        SCOPED_TRACE(QStringLiteral("after step %1 on %2").arg(int(op)).arg(QString::fromLatin1(name)).toStdString());
        ASSERT_EQ(t.RecordCount(), model.size());
        EXPECT_EQ(t.RecNo(), current + 1);
        EXPECT_EQ(t.Eof(), eof);
        EXPECT_EQ(t.FieldByName(QStringLiteral("Name")).AsString(), model[current]);
    }
    EXPECT_EQ(model, QStringList({"r8", "r9", "r10"})) << "the steps above as intended";
    EXPECT_EQ(walk(t), model);
    EXPECT_EQ(countRows("Birthdays"), model.size());
    t.Close();
    t.Open();
    EXPECT_EQ(walk(t), model) << "the file holds the rows the cursor shows";

    // Emptied from the first row, as the import does: every row goes, the next one always current.
    t.First();
    for (int left = int(model.size()); left > 0; --left) {
        EXPECT_EQ(t.RecNo(), 1);
        // The model keeps its three names while left runs 3, 2, 1, so the index runs 0, 1, 2 and
        // names the row that should now be first.
        EXPECT_EQ(t.FieldByName(QStringLiteral("Name")).AsString(), model[model.size() - left]);
        t.Delete();
    }
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_EQ(countRows("Birthdays"), 0);
}

TEST_F(TableTest, MissingTableOrColumnIsAnErrorNamingIt) {
    // Returns the error text, or a marker that holds none of the names looked for, so an action
    // that does not throw fails its check.
    auto messageOf = [](auto&& action) -> QString {
        try {
            action();
        } catch (const DbError& e) {
            return e.message();
        }
        return QStringLiteral("<no error>");
    };
    Table missingTable(connection);
    missingTable.TableName = QStringLiteral("Geburtstage");
    EXPECT_THAT(messageOf([&] { missingTable.Open(); }).toStdString(), ::testing::HasSubstr("Geburtstage"));
    EXPECT_FALSE(missingTable.Active());

    Table missingOrder(connection);
    missingOrder.TableName = QStringLiteral("Birthdays");
    missingOrder.IndexFieldNames = QStringLiteral("Nummer");
    EXPECT_THAT(messageOf([&] { missingOrder.Open(); }).toStdString(), ::testing::HasSubstr("Nummer"));

    Table language(connection);
    language.TableName = QStringLiteral("Language");
    language.Open();
    EXPECT_THAT(messageOf([&] { language.FieldByName(QStringLiteral("Message9")); }).toStdString(),
                ::testing::HasSubstr("Message9"));
    // An unknown column makes Locate throw; returning false would look like a value that was not
    // found.
    EXPECT_THAT(messageOf([&] { language.Locate(QStringLiteral("Code"), QStringLiteral("DE")); }).toStdString(),
                ::testing::HasSubstr("Code"));
}

TEST_F(TableTest, FieldsReadAsTextAndInteger) {
    connection.exec(QStringLiteral("create table Mixed (i integer, t text, r real, n integer)"));
    connection.exec(QStringLiteral("insert into Mixed values (-42, '17 Kerzen', 2.5, NULL)"));
    // This is the largest 64-bit signed integer. A double cannot hold it exactly, so a detour
    // through one would change the digits.
    connection.exec(QStringLiteral("insert into Mixed values (9223372036854775807, 'Grüße', -0.75, NULL)"));
    Table t(connection);
    t.TableName = QStringLiteral("Mixed");
    t.Open();
    EXPECT_EQ(t.FieldByName(QStringLiteral("i")).AsString(), "-42");
    EXPECT_EQ(t.FieldByName(QStringLiteral("I")).AsInteger(), -42) << "column names are matched like SQLite does";
    // Text read as an integer gives its leading number: "17 Kerzen" gives 17, and "Grüße" in the
    // next row gives 0.
    EXPECT_EQ(t.FieldByName(QStringLiteral("t")).AsInteger(), 17);
    EXPECT_EQ(t.FieldByName(QStringLiteral("r")).AsString(), "2.5");
    // The fraction is cut off towards zero: 2.5 gives 2, and -0.75 in the next row gives 0, not
    // -1.
    EXPECT_EQ(t.FieldByName(QStringLiteral("r")).AsInteger(), 2);
    EXPECT_EQ(t.FieldByName(QStringLiteral("n")).AsString(), "");
    EXPECT_EQ(t.FieldByName(QStringLiteral("n")).AsInteger(), 0);
    // Empty text and 0 could also be stored values; only IsNull tells NULL from them.
    EXPECT_TRUE(t.FieldByName(QStringLiteral("n")).IsNull());
    t.Next();
    EXPECT_EQ(t.FieldByName(QStringLiteral("i")).AsString(), "9223372036854775807");
    EXPECT_EQ(t.FieldByName(QStringLiteral("t")).AsString(), QString::fromUtf8("Grüße"));
    EXPECT_EQ(t.FieldByName(QStringLiteral("t")).AsInteger(), 0);
    EXPECT_EQ(t.FieldByName(QStringLiteral("r")).AsInteger(), 0);
}

// Text is read back as stored: a leading U+FEFF stays (QString::fromUtf8 would take it for a
// byte-order mark and drop it); everything else reads as fromUtf8 reads it, invalid bytes included.
TEST_F(TableTest, TextReadsBackAsStoredWithALeadingFeff) {
    // One piece has 30 characters in 34 bytes, so the whole has 120 characters in 136 bytes.
    const QByteArray longText = QByteArray("Jürgen Ößwald aus Düsseldorf, ").repeated(4);
    // Literals are split after \xBF where a letter A or B follows: a hex escape takes in every hex
    // digit behind it, so the letter would become part of the escape.
    const QByteArray samples[] = {
        "",
        "Anna",
        "12345678",
        "Ein Name mit 16!",
        "Jürgen",
        "Ärger über Öl",
        "Café €5",
        "李雷",
        "Emoji \xF0\x9F\x8E\x82 Torte",
        "\xEF\xBB\xBF"
        "Anna",
        "A\xEF\xBB\xBF"
        "B",
        "\xEF\xBB\xBF",
        "abgeschnitten \xC3",
        "\xC3(",
        "\xC0\x80 zu lang",
        "\xED\xA0\x80 Ersatz",
        "\x80 allein",
        "\xFF\xFE",
        longText,
        "\xEF\xBB\xBF" + longText,
    };
    // The raw SQLite interface stores the bytes unchanged. On the way through a QString, invalid
    // bytes would be replaced before they reached the file.
    sqlite3* db = connection.handle();
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "insert into Birthdays (Name, NoYear) values (?, 0)", -1, &insert, nullptr),
              SQLITE_OK);
    for (const QByteArray& bytes : samples) {
        sqlite3_bind_text(insert, 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
        // SQLite refuses new bindings on a statement that has been stepped and not reset.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);

    Table t(connection);
    t.TableName = QStringLiteral("Birthdays");
    t.IndexFieldNames = QStringLiteral("_id");
    t.Open();
    Query q(connection);
    q.SQL.Add(QStringLiteral("select Name from Birthdays order by _id"));
    q.Open();
    for (const QByteArray& bytes : samples) {
        SCOPED_TRACE(bytes.toHex().toStdString());
        QString expected = QString::fromUtf8(bytes);
        // fromUtf8 has dropped the mark, so it is put back by hand; the sample that is nothing but
        // the mark becomes a string of one character.
        if (bytes.startsWith("\xEF\xBB\xBF")) expected.prepend(QChar(0xFEFF));
        ASSERT_FALSE(t.Eof());
        EXPECT_EQ(t.FieldByName(QStringLiteral("Name")).AsString(), expected);
        EXPECT_EQ(q.FieldByName(QStringLiteral("Name")).AsString(), expected);
        // Matters for the empty sample: comparing QStrings does not tell null from empty, so the
        // check above would accept either.
        EXPECT_FALSE(t.FieldByName(QStringLiteral("Name")).AsString().isNull());
        t.Next();
        q.Next();
    }
    // A value a cursor found and one it wrote compare alike: Locate finds the name with its mark.
    EXPECT_TRUE(t.Locate(QStringLiteral("Name"), QChar(0xFEFF) + QStringLiteral("Anna")));
    // The tenth sample is the one with the mark; plain "Anna" in row 2 must not match.
    EXPECT_EQ(t.RecNo(), 10);
}

TEST_F(TableTest, EmptyDataTableReadsAsNull) {
    connection.exec(QStringLiteral("delete from Data"));
    Table data(connection);
    data.TableName = QStringLiteral("Data");
    data.Open();
    EXPECT_TRUE(data.IsEmpty());
    // Without a row a known column can still be read and acts like NULL, as text and as an
    // integer; there is no error as for an unknown column.
    EXPECT_EQ(data.FieldByName(QStringLiteral("Language")).AsString(), "");
    EXPECT_EQ(data.FieldByName(QStringLiteral("Reminder1")).AsInteger(), 0);
}

TEST_F(TableTest, NoLockIsHeldOnTheFileBetweenCalls) {
    insertBirthdays({"A", "B"});
    Table t(connection);
    t.TableName = QStringLiteral("Birthdays");
    t.Open();
    t.Next();

    // Another process takes the file exclusively: only possible when this one holds nothing.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    char* err = nullptr;
    // No busy timeout is set on this handle, so a lock still held by the cursor would make BEGIN
    // EXCLUSIVE fail at once.
    EXPECT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE; DELETE FROM Birthdays; COMMIT;", nullptr, nullptr, &err), SQLITE_OK)
        << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(other);
    // The row is gone from the file by now; the cursor answers from what it read at Open.
    EXPECT_EQ(t.FieldByName(QStringLiteral("Name")).AsString(), "B");
}

TEST_F(TableTest, NamesTheCursorWritesAreQuoted) {
    // A double quote inside a quoted name is written twice, so the table is really called
    // Odd`"Name, as TableName gives it below. The column order is an SQL keyword and would be a
    // syntax error without quotes.
    connection.exec(QStringLiteral("create table \"Odd`\"\"Name\" (\"order\" integer, \"x`y\" text)"));
    connection.exec(QStringLiteral("insert into \"Odd`\"\"Name\" values (2, 'b'), (1, 'a')"));
    Table t(connection);
    t.TableName = QStringLiteral("Odd`\"Name");
    t.IndexFieldNames = QStringLiteral("order");
    t.Open();
    EXPECT_EQ(walk(t, "x`y"), QStringList({"a", "b"}));
    t.First();
    // This table has no _id column, so Delete has to find its row without one. Sorted by order,
    // the first row is 'a', and 'b' remains.
    t.Delete();
    t.Close();
    t.Open();
    EXPECT_EQ(walk(t, "x`y"), QStringList({"b"}));
}

} // namespace
