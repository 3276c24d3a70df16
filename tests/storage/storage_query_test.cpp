// The query: parameters rebuilt from the statement text, typed binding, direct execution with the
// number of changed rows, opening a select, and the errors of each.
#include "StorageTestSupport.h"
#include "storage/DbError.h"
#include "storage/Query.h"

#include <optional>

using namespace lup::storage;
using lup::storage::test::DatabaseTest;

namespace {

std::string errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const DbError& e) {
        return e.what();
    }
    return "<no error>";
}

TEST_F(DatabaseTest, ParameterRebuildKeepsTypeAndValueOfRemainingParameters) {
    Query q(connection);
    q.SQL.Add("select :a as a,");
    ASSERT_EQ(q.Params.Count(), 1);
    q.ParamByName("a").AsInteger(5);
    q.SQL.Add(":B as b,");
    ASSERT_EQ(q.Params.Count(), 2);
    q.ParamByName("b").AsString("x"); // names are matched without regard to case
    q.SQL.Add(":c as c, :A as a2");
    ASSERT_EQ(q.Params.Count(), 3);
    EXPECT_EQ(q.ParamByName("a").DataType, ParamType::Integer);
    EXPECT_EQ(q.ParamByName("a").integerValue(), 5);
    EXPECT_EQ(q.ParamByName("b").DataType, ParamType::String);
    EXPECT_EQ(q.ParamByName("b").stringValue(), "x");
    EXPECT_EQ(q.ParamByName("c").DataType, ParamType::Unknown);
    EXPECT_FALSE(q.ParamByName("c").HasValue());
    EXPECT_THROW(q.ParamByName("d"), DbError);

    EXPECT_THAT(errorOf([&] { q.Open(); }), ::testing::HasSubstr("'c'")) << "an untyped parameter is an error";
    EXPECT_FALSE(q.Active());
    q.ParamByName("c").AsFloat(0.25);
    q.Open();
    EXPECT_EQ(q.FieldByName("a").AsInteger(), 5);
    EXPECT_EQ(q.FieldByName("a2").AsInteger(), 5);
    EXPECT_EQ(q.FieldByName("b").AsString(), "x");
    EXPECT_EQ(q.FieldByName("c").AsString(), "0.25");

    q.SQL.Clear(); // no placeholder remains
    EXPECT_FALSE(q.Active());
    EXPECT_EQ(q.Params.Count(), 0);
}

TEST_F(DatabaseTest, PlaceholdersInsideLiteralsAndCommentsAreText) {
    Query q(connection);
    q.SQL.Add("select ':x' as \"a:y\", -- :comment");
    q.SQL.Add("/* :block */ [b:z] as `c:w`, :real as r from (select 1 as [b:z])");
    ASSERT_EQ(q.Params.Count(), 1);
    EXPECT_EQ(q.Params[0].Name(), "real");
    q.ParamByName("real").AsString("it's");
    q.Open();
    EXPECT_EQ(q.FieldByName("a:y").AsString(), ":x");
    EXPECT_EQ(q.FieldByName("r").AsString(), "it's");
}

TEST_F(DatabaseTest, PlaceholdersAreFoundAcrossLinesAsInTheWholeText) {
    Query q(connection);
    // A literal, a block comment and a line comment that go on into the next line; a line that holds
    // a line break of its own.
    q.SQL.Add("select 'a:");
    q.SQL.Add(":inLiteral' as t, /* :inComment");
    q.SQL.Add("still :inComment */ :yes as y, -- :inLineComment");
    q.SQL.Add(":also as z, -- :x\n:third as w, \"q:");
    q.SQL.Add(":quoted\" as v");
    ASSERT_EQ(q.Params.Count(), 3);
    EXPECT_EQ(q.Params[0].Name(), "yes");
    EXPECT_EQ(q.Params[1].Name(), "also");
    EXPECT_EQ(q.Params[2].Name(), "third");
    q.ParamByName("yes").AsInteger(1);
    q.ParamByName("also").AsString("zwei");

    // Parameters cleared while the text stays: the next line brings back every placeholder, untyped.
    q.Params.Clear();
    q.SQL.Add("from (select 1)");
    ASSERT_EQ(q.Params.Count(), 3);
    EXPECT_EQ(q.ParamByName("yes").DataType, ParamType::Unknown);
    q.ParamByName("yes").AsInteger(1);
    q.ParamByName("also").AsString("zwei");
    q.ParamByName("third").AsFloat(1.5);
    q.Open();
    EXPECT_EQ(q.FieldByName("t").AsString(), "a:\n:inLiteral");
    EXPECT_EQ(q.FieldByName("y").AsInteger(), 1);
    EXPECT_EQ(q.FieldByName("z").AsString(), "zwei");
    EXPECT_EQ(q.FieldByName("w").AsString(), "1.5");
    EXPECT_EQ(q.FieldByName("v").AsString(), "q:\n:quoted") << "a double-quoted unknown name is text";
}

// Texts built again line by line are not scanned again: the placeholders come from the text run
// before. Texts that share their first lines with it, or stop or go on where it did not, are still
// read as a whole, including a literal that goes on into the next line.
TEST_F(DatabaseTest, TextsBuiltAgainFindTheSamePlaceholders) {
    struct Case {
        QStringList lines;
        QStringList names;
        QString value; // of column v
    };
    const Case cases[] = {
        {{"select :a as a,", ":b as v"}, {"a", "b"}, "2"},
        {{"select :a as a,", ":c as v"}, {"a", "c"}, "3"},
        {{"select :a as a,", ":b as v", ", :d as d"}, {"a", "b", "d"}, "2"},
        {{"select :a as v"}, {"a"}, "1"},
        {{"select 'x", "' as s, :b as v"}, {"b"}, "2"},
        {{"select 'x", ":c' as v"}, {}, "x\n:c"},
        {{"select :a as a, /* :b", "*/ :c as v"}, {"a", "c"}, "3"},
        {{"select :a as a, /* :b", ":b */ :d as v"}, {"a", "d"}, "4"},
    };
    Query q(connection);
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            q.SQL.Clear();
            for (const QString& line : c.lines)
                q.SQL.Add(line);
            QStringList names;
            for (int i = 0; i < q.Params.Count(); ++i) {
                names << q.Params[i].Name();
                q.Params[i].AsInteger(q.Params[i].Name().at(0).unicode() - u'a' + 1);
            }
            EXPECT_EQ(names, c.names) << c.lines.join('|').toStdString() << " round " << round;
            EXPECT_EQ(q.SQL.Text(), c.lines.join('\n'));
            q.Open();
            EXPECT_EQ(q.FieldByName("v").AsString(), c.value) << c.lines.join('|').toStdString();
        }
    }
}

// Statements are kept prepared by their text: the same text runs again with other values, types
// and missing types exactly as a freshly prepared one would.
TEST_F(DatabaseTest, RepeatedStatementsRunWithTheirOwnValues) {
    Query insert(connection);
    const auto addPerson = [&](const QString& name, std::optional<int64_t> noYear) {
        insert.SQL.Clear();
        insert.SQL.Add("insert into Birthdays (Name, NoYear)");
        insert.SQL.Add("values (:Name, :NoYear);");
        insert.ParamByName("Name").AsString(name);
        if (noYear) insert.ParamByName("NoYear").AsInteger(*noYear);
        return insert.ExecSQL();
    };
    EXPECT_EQ(addPerson("a", 0), 1);
    EXPECT_EQ(addPerson("b", 1), 1);
    EXPECT_THAT(errorOf([&] { addPerson("c", std::nullopt); }), ::testing::HasSubstr("'NoYear' ist unbekannt"))
        << "no value is left over from the run before";
    insert.ParamByName("NoYear").DataType = ParamType::Integer; // typed, without value: NULL
    EXPECT_EQ(insert.ExecSQL(), 1);

    Query find(connection);
    const auto noYearOf = [&](const QString& name) -> QString {
        find.SQL.Clear();
        find.SQL.Add("select * from Birthdays where Name = :Name;");
        find.ParamByName("Name").AsString(name);
        find.Open();
        return find.RecordCount() == 0               ? "<none>"
               : find.FieldByName("NoYear").IsNull() ? "<null>"
                                                     : find.FieldByName("NoYear").AsString();
    };
    EXPECT_EQ(noYearOf("a"), "0");
    EXPECT_EQ(noYearOf("b"), "1");
    EXPECT_EQ(noYearOf("c"), "<null>");
    EXPECT_EQ(noYearOf("d"), "<none>");

    // A multi-statement text runs every statement each time.
    Query twice(connection);
    twice.SQL.Add(
        "update Birthdays set NoYear = NoYear + :n where Name = 'a'; update Birthdays set NoYear = NoYear + :n "
        "where Name = 'a'");
    twice.ParamByName("n").AsInteger(3);
    EXPECT_EQ(twice.ExecSQL(), 2);
    EXPECT_EQ(twice.ExecSQL(), 2);
    EXPECT_EQ(noYearOf("a"), "12");

    // An error of a kept statement surfaces, and the statement runs again afterwards.
    Query unique(connection);
    unique.SQL.Add("insert into Birthdays (_id, Name) values (:id, 'x')");
    unique.ParamByName("id").AsInteger(100);
    EXPECT_EQ(unique.ExecSQL(), 1);
    EXPECT_THAT(errorOf([&] { unique.ExecSQL(); }), ::testing::HasSubstr("UNIQUE"));
    unique.ParamByName("id").AsInteger(101);
    EXPECT_EQ(unique.ExecSQL(), 1);
}

// Lines handed over as one list run on the statement kept for them, with their parameters bound in
// the order found the first time; a reconnect (which finalizes every kept statement) and parameters
// cleared behind the text's back are noticed.
TEST_F(DatabaseTest, AssignedLinesRunAgainOnTheirStatement) {
    const QStringList insertLines{"insert into Birthdays (Name, NoYear) ", "values (:Name, :NoYear);"};
    // SQLite counts :name and :NAME as two parameters; the query has one for both.
    const QStringList findLines{"select * from Birthdays ", "where Name = :name or Name = :NAME;"};
    Query q(connection);
    const auto insert = [&](const QString& name, int noYear) {
        q.SQL.Assign(insertLines);
        q.ParamByName("noyear").AsInteger(noYear);
        q.ParamByName("Name").AsString(name);
        return q.ExecSQL();
    };
    const auto noYearOf = [&](const QString& name) -> QString {
        q.SQL.Assign(findLines);
        EXPECT_EQ(q.Params.Count(), 1);
        q.ParamByName("Name").AsString(name);
        q.Open();
        return q.RecordCount() == 0 ? "<none>" : q.FieldByName("NoYear").AsString();
    };
    for (int round = 0; round < 3; ++round) {
        const QString name = QString("p%1").arg(round);
        EXPECT_EQ(insert(name, round), 1);
        EXPECT_EQ(q.SQL.list(), insertLines);
        EXPECT_EQ(q.SQL.Text(), insertLines.join('\n'));
        EXPECT_EQ(q.Params[0].Name(), "Name");
        EXPECT_EQ(q.Params[1].Name(), "NoYear");
        EXPECT_EQ(noYearOf(name), QString::number(round));
        EXPECT_EQ(noYearOf("nobody"), "<none>");
    }

    connection.setConnected(false);
    connection.setConnected(true);
    EXPECT_EQ(insert("after", 7), 1);
    EXPECT_EQ(noYearOf("after"), "7");

    q.SQL.Assign(insertLines);
    q.Params.Clear();
    EXPECT_THAT(errorOf([&] { q.ExecSQL(); }), ::testing::HasSubstr("nicht gefunden"));
    q.SQL.Assign(QStringList(insertLines.begin(), insertLines.end())); // equal lines, another list
    q.ParamByName("Name").AsString("copy");
    EXPECT_THAT(errorOf([&] { q.ExecSQL(); }), ::testing::HasSubstr("'NoYear' ist unbekannt"));
    q.ParamByName("NoYear").AsInteger(3);
    EXPECT_EQ(q.ExecSQL(), 1);
    EXPECT_EQ(noYearOf("copy"), "3");
}

TEST_F(DatabaseTest, KeptStatementsFollowSchemaChanges) {
    Query ddl(connection);
    const auto run = [&](const char* sql) {
        ddl.SQL.Clear();
        ddl.SQL.Add(sql);
        ddl.ExecSQL();
    };
    run("create table T (a, b)");
    Query insert(connection);
    insert.SQL.Add("insert into T (b, a) values (:b, :a)");
    Query select(connection);
    select.SQL.Add("select * from T where a = :a");
    const auto insertAndRead = [&](int a) {
        insert.ParamByName("a").AsInteger(a);
        insert.ParamByName("b").AsString(QString("b%1").arg(a));
        insert.ExecSQL();
        select.Close();
        select.ParamByName("a").AsInteger(a);
        select.Open();
        QStringList row;
        for (const char* column : {"a", "b", "c"}) {
            try {
                row << select.FieldByName(column).AsString();
            } catch (const DbError&) {
                row << "-";
            }
        }
        return row.join(',');
    };
    EXPECT_EQ(insertAndRead(1), "1,b1,-");

    run("drop table T");
    EXPECT_THAT(errorOf([&] { insertAndRead(2); }), ::testing::HasSubstr("no such table: T"));
    select.Close();
    EXPECT_THAT(errorOf([&] { select.Open(); }), ::testing::HasSubstr("no such table: T"));

    // Recreated with its columns in another order and one more: the kept statements are prepared anew.
    run("create table T (c default 'c', b, a)");
    EXPECT_EQ(insertAndRead(3), "3,b3,c");
    run("alter table T add column d");
    select.Close();
    select.Open();
    EXPECT_EQ(select.FieldByName("d").IsNull(), true) << "select * sees the added column";
}

TEST_F(DatabaseTest, ExecSqlReturnsTheRowsChanged) {
    Query q(connection);
    q.SQL.Add("insert into Birthdays (Name, NoYear) values ('a', 0), ('b', 0), ('c', 1)");
    EXPECT_EQ(q.ExecSQL(), 3);
    q.SQL.Clear();
    q.SQL.Add("update Birthdays set NoYear = :n where NoYear = 0");
    q.ParamByName("n").AsInteger(7);
    EXPECT_EQ(q.ExecSQL(), 2);
    EXPECT_EQ(q.ExecSQL(), 0) << "no row matches any more";
    q.SQL.Clear();
    q.SQL.Add("create table Extra (x); insert into Extra values (1); insert into Extra values (2);");
    EXPECT_EQ(q.ExecSQL(), 2) << "every statement of the text runs";

    q.SQL.Clear();
    q.SQL.Add("select Name from Birthdays order by Name");
    q.Open();
    EXPECT_EQ(q.RecordCount(), 3);
    QStringList names;
    for (q.First(); !q.Eof(); q.Next())
        names << q.FieldByName("Name").AsString();
    EXPECT_EQ(names, QStringList({"a", "b", "c"}));
    q.Close();
    EXPECT_EQ(q.RecordCount(), 0);
    EXPECT_THROW(q.FieldByName("Name"), DbError);
}

TEST_F(DatabaseTest, QueryErrorsCarrySqlitesMessage) {
    Query q(connection);
    struct Case {
        const char* sql;
        bool open;
        const char* inMessage;
    };
    const Case cases[] = {
        {"updat Data set Language = 'x'", false, "syntax error"},
        {"select * from Nirgends", true, "no such table: Nirgends"},
        {"select Unbekannt from Data", true, "no such column: Unbekannt"},
        {"insert into Birthdays (_id) values (1); insert into Birthdays (_id) values (1)", false, "UNIQUE"},
        {"select 1; select 2", true, "select 2"},
        {"   ", false, "leer"},
        {"select ?", true, "Unbenannte"},
    };
    for (const Case& c : cases) {
        q.SQL.Clear();
        q.SQL.Add(c.sql);
        EXPECT_THAT(errorOf([&] { c.open ? q.Open() : void(q.ExecSQL()); }), ::testing::HasSubstr(c.inMessage))
            << c.sql;
    }
    // A failed statement of several leaves those before it done (no transaction is implied).
    q.SQL.Clear();
    q.SQL.Add("select count(*) as n from Birthdays");
    q.Open();
    EXPECT_EQ(q.FieldByName("n").AsInteger(), 1);
}

} // namespace
