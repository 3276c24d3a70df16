// The query: parameters rebuilt from the statement text, typed binding, direct execution with the
// number of changed rows, opening a select, and the errors of each.
#include "StorageTestSupport.h"
#include "storage/DbError.h"
#include "storage/Query.h"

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
