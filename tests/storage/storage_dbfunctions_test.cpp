// The statement builder against a real database file: the exact lines of the statements the
// application issues, the parameter types and values, preconditions, conversions and error reporting.
#include "StorageTestSupport.h"
#include "storage/DbError.h"
#include "storage/TDbFunctions.h"
#include "storage/Table.h"

#include <clocale>

using namespace lup::storage;
using lup::storage::test::CollectingMessageService;
using lup::storage::test::DatabaseTest;
using ::testing::ElementsAre;

namespace {

// Runs TDbFunctions on the fixture's connected database. Its query stays readable after a call, so
// a test can check the statement's lines and bound parameters there, then read the stored result
// through a separate query.
class DbFunctionsTest : public DatabaseTest {
protected:
    // The lines belong to the last statement built and are replaced by the next call, so they are
    // checked before another one is made.
    QStringList lines() { return functions.qryTable().SQL.list(); }
    Param& param(const char* name) { return functions.qryTable().ParamByName(QString::fromLatin1(name)); }

    // The statement must name its result column v. A query of its own leaves the lines, parameters
    // and open result of the functions' query untouched.
    QString scalar(const QString& sql) {
        Query q(connection);
        q.SQL.Add(sql);
        q.Open();
        return q.FieldByName(QStringLiteral("v")).AsString();
    }

    // Members are constructed in the order of declaration, so messages must stand before
    // functions, which is handed a reference to it.
    CollectingMessageService messages;
    TDbFunctions functions{connection, messages};
};

TEST_F(DbFunctionsTest, StoringTheReminderSettings) {
    // The lists are the where columns and their values, then the fields to set with their values
    // and types. The where column gets no type.
    EXPECT_TRUE(functions.dbUpdate("data", {"_rowid_"}, {"1"}, {"Reminder1", "Reminder2", "Reminder3", "Reminder4"},
                                   {"1", "3", "0", "14"}, {ftInteger, ftInteger, ftInteger, ftInteger}));
    // The match is exact, blanks included: fields end in a comma and a blank, but the last one in
    // a blank alone.
    EXPECT_THAT(lines(), ElementsAre("update data set ", "Reminder1 = :Reminder1, ", "Reminder2 = :Reminder2, ",
                                     "Reminder3 = :Reminder3, ", "Reminder4 = :Reminder4 ", "where ",
                                     "_rowid_ = :_rowid_ ", ";"));
    const std::pair<const char*, int64_t> expected[] = {
        {"Reminder1", 1}, {"Reminder2", 3}, {"Reminder3", 0}, {"Reminder4", 14}};
    for (const auto& [name, value] : expected) {
        EXPECT_EQ(param(name).DataType, ParamType::Integer) << name;
        EXPECT_EQ(param(name).integerValue(), value) << name;
    }
    // Without a type of its own, the where value is bound as text. SQLite converts it for the
    // comparison because the row id is an integer.
    EXPECT_EQ(param("_rowid_").DataType, ParamType::String);
    EXPECT_EQ(param("_rowid_").stringValue(), "1");
    // The text "1" reached the row whose row id is the integer 1.
    EXPECT_EQ(scalar("select Reminder1 || ',' || Reminder2 || ',' || Reminder3 || ',' || Reminder4 as v from Data "
                     "where _rowid_ = 1"),
              "1,3,0,14");
    EXPECT_TRUE(messages.messages.isEmpty());
}

TEST_F(DbFunctionsTest, StoringTheLanguage) {
    EXPECT_TRUE(functions.dbUpdate("data", {"_rowid_"}, {"1"}, {"Language"}, {"EN"}, {ftString}));
    // A single field is also the last one, so its line has no comma.
    EXPECT_THAT(lines(),
                ElementsAre("update data set ", "Language = :Language ", "where ", "_rowid_ = :_rowid_ ", ";"));
    EXPECT_EQ(param("Language").DataType, ParamType::String);
    EXPECT_EQ(param("Language").stringValue(), "EN");
    EXPECT_EQ(scalar("select Language as v from Data"), "EN");
}

TEST_F(DbFunctionsTest, TheImportsFindUpdateAndInsert) {
    // The types decide how the texts are bound: "1" becomes the integer 1 for NoYear, while the
    // birthday stays text as it was given.
    EXPECT_TRUE(functions.dbInsert("Birthdays", {"Name", "Birthday", "NoYear"}, {"Anna", "03.04.1985", "1"},
                                   {ftString, ftString, ftInteger}));
    EXPECT_THAT(lines(), ElementsAre("insert into Birthdays (", "Name, ", "Birthday, ", "NoYear) ", "values (:Name, ",
                                     ":Birthday, ", ":NoYear);"));
    EXPECT_EQ(param("Name").DataType, ParamType::String);
    EXPECT_EQ(param("Birthday").stringValue(), "03.04.1985");
    EXPECT_EQ(param("NoYear").DataType, ParamType::Integer);
    EXPECT_EQ(param("NoYear").integerValue(), 1);

    EXPECT_TRUE(functions.dbFind("Birthdays", {"Name"}, {"Anna"}, {ftString}));
    // The two blanks after "from" are part of the expected text.
    EXPECT_THAT(lines(), ElementsAre("select * from  Birthdays where ", "Name = :Name;"));
    EXPECT_EQ(param("Name").DataType, ParamType::String);
    ASSERT_TRUE(functions.qryTable().Active()) << "dbFind leaves its query open on the result";
    EXPECT_EQ(functions.qryTable().RecordCount(), 1);
    EXPECT_EQ(functions.qryTable().FieldByName("Birthday").AsString(), "03.04.1985");
    EXPECT_FALSE(functions.dbFind("Birthdays", {"Name"}, {"anna"}, {ftString})) << "names match case-sensitively";

    EXPECT_TRUE(functions.dbUpdate("Birthdays", {"Name"}, {"Anna"}, {"Birthday", "NoYear"}, {"05.06.1986", ""},
                                   {ftString, ftInteger}));
    // An update has no result rows, so the query is closed afterwards, unlike after the successful
    // find above.
    EXPECT_FALSE(functions.qryTable().Active());
    EXPECT_THAT(lines(), ElementsAre("update Birthdays set ", "Birthday = :Birthday, ", "NoYear = :NoYear ", "where ",
                                     "Name = :Name ", ";"));
    EXPECT_EQ(param("NoYear").integerValue(), 0) << "an empty integer value binds 0";
    EXPECT_EQ(param("Name").stringValue(), "Anna");
    // typeof shows what was really stored: "integer" followed by 0 gives "integer0". A NULL in
    // NoYear would have made the whole concatenation NULL.
    EXPECT_EQ(scalar("select Birthday || '|' || typeof(NoYear) || NoYear as v from Birthdays"), "05.06.1986|integer0");
    EXPECT_TRUE(messages.messages.isEmpty());
}

TEST_F(DbFunctionsTest, LinesForOneInsertFieldTwoFindColumnsAndDelete) {
    // The only field is first and last at once, so the opening line is followed directly by the
    // one that closes the list.
    EXPECT_TRUE(functions.dbInsert("Birthdays", {"Name"}, {""}, {ftString}));
    EXPECT_THAT(lines(), ElementsAre("insert into Birthdays (", "Name) ", "values (:Name);"));
    // For the empty text this gives "text", "[", nothing and "]". A NULL name would turn the whole
    // expression into NULL.
    EXPECT_EQ(scalar("select typeof(Name) || '[' || Name || ']' as v from Birthdays"), "text[]")
        << "an empty string binds the empty text, not NULL";

    // The row just inserted has the empty name but was given no NoYear, which does not equal the
    // empty text, so the find gives false. Each column but the last ends in "and ".
    EXPECT_TRUE(functions.dbFind("Birthdays", {"Name", "NoYear"}, {"", ""}, {ftString, ftString}) == false);
    EXPECT_THAT(lines(), ElementsAre("select * from  Birthdays where ", "Name = :Name and ", "NoYear = :NoYear;"));

    // Delete binds its where value without a type too, and puts the semicolon on a line of its
    // own, where find appends it to the last column.
    EXPECT_TRUE(functions.dbDelete("Birthdays", {"Name"}, {""}));
    EXPECT_THAT(lines(), ElementsAre("delete from Birthdays where ", "Name = :Name ", ";"));
    EXPECT_EQ(scalar("select count(*) as v from Birthdays"), "0");
}

TEST_F(DbFunctionsTest, NoRowChangedIsFalseWithoutMessage) {
    // Data has no row 2, so the update is valid but changes nothing.
    EXPECT_FALSE(functions.dbUpdate("data", {"_rowid_"}, {"2"}, {"Language"}, {"EN"}, {ftString}));
    EXPECT_FALSE(functions.dbDelete("Birthdays", {"Name"}, {"Niemand"}));
    EXPECT_FALSE(functions.dbFind("Birthdays", {"Name"}, {"Niemand"}, {ftString}));
    EXPECT_TRUE(messages.messages.isEmpty());
    // The error kind tells this false, where nothing matched, from the false of a failed call.
    EXPECT_EQ(functions.lastErrorKind(), TDbFunctions::ErrorKind::None);
}

// A broken precondition is thrown as PreconditionError; it is neither shown through the message
// service nor turned into false.
TEST_F(DbFunctionsTest, EveryPreconditionFailsWithItsMessageAndRunsNothing) {
    const char* namesValues = "Anzahl Namen und Werte muss gleich sein!";
    const char* namesTypes = "Anzahl Namen und Typen muss gleich sein!";
    const char* oneWhere = "Nur ein string Parameter implementiert";
    // Leave a result open: a precondition failure must not touch the query.
    ASSERT_TRUE(functions.dbFind("Data", {"Language"}, {"DE"}, {ftString}));

    struct Case {
        const char* name;
        // The calls return nothing here, since each of them is expected to throw before it has a
        // result.
        std::function<void()> call;
        const char* message;
    };
    const Case cases[] = {
        {"insert values",
         [&] {
             functions.dbInsert("Birthdays", {"Name", "NoYear"}, {"A"}, {ftString, ftInteger});
         },
         namesValues},
        {"insert types",
         [&] {
             functions.dbInsert("Birthdays", {"Name", "NoYear"}, {"A", "1"}, {ftString});
         },
         namesTypes},
        {"insert both: first check reports",
         [&] {
             // Two names, one value and no types break both rules; the values are compared first,
             // so their message is the one thrown.
             functions.dbInsert("Birthdays", {"Name", "NoYear"}, {"A"}, {});
         },
         namesValues},
        {"update no where", [&] { functions.dbUpdate("data", {}, {}, {"Language"}, {"EN"}, {ftString}); }, oneWhere},
        {"update two where",
         [&] {
             // Columns and values match in number here, so it is the second where column alone
             // that is refused.
             functions.dbUpdate("data", {"_rowid_", "Language"}, {"1", "DE"}, {"Language"}, {"EN"}, {ftString});
         },
         oneWhere},
        {"update where values", [&] { functions.dbUpdate("data", {"_rowid_"}, {}, {"Language"}, {"EN"}, {ftString}); },
         namesValues},
        {"update field values", [&] { functions.dbUpdate("data", {"_rowid_"}, {"1"}, {"Language"}, {}, {ftString}); },
         namesValues},
        {"update types", [&] { functions.dbUpdate("data", {"_rowid_"}, {"1"}, {"Language"}, {"EN"}, {}); }, namesTypes},
        {"find values", [&] { functions.dbFind("Birthdays", {"Name"}, {}, {ftString}); }, namesValues},
        {"find types", [&] { functions.dbFind("Birthdays", {"Name"}, {"A"}, {}); }, namesTypes},
        {"delete no where", [&] { functions.dbDelete("Birthdays", {}, {}); }, oneWhere},
        {"delete two where",
         [&] {
             // As with the update, matching counts do not help: delete takes exactly one where
             // column.
             functions.dbDelete("Birthdays", {"Name", "NoYear"}, {"A", "1"});
         },
         oneWhere},
        {"delete values", [&] { functions.dbDelete("Birthdays", {"Name"}, {}); }, namesValues},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            // ADD_FAILURE records the failure without leaving the loop, so the remaining cases
            // still run.
            ADD_FAILURE() << c.name << ": no precondition failure";
        } catch (const PreconditionError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
    }
    EXPECT_TRUE(messages.messages.isEmpty());
    // The result opened before the cases is still open, so none of the refused calls reached the
    // query.
    EXPECT_TRUE(functions.qryTable().Active());
    // "DE1" is the language DE followed by Reminder1 with its value 1, so none of the updates to
    // EN got through.
    EXPECT_EQ(scalar("select Language || Reminder1 as v from Data"), "DE1");
}

TEST_F(DbFunctionsTest, ConversionFailuresAreShownAndNothingRuns) {
    struct Case {
        const char* value;
        TFieldType type;
        const char* message;
    };
    // A blank in front is refused, not trimmed. 2147483648 is one more than a signed 32-bit
    // integer holds, and the x makes the float invalid whichever decimal separator is in force.
    const Case cases[] = {
        {"drei", ftInteger, "'drei' ist kein gültiger Integerwert"},
        {" 7", ftInteger, "' 7' ist kein gültiger Integerwert"},
        {"2147483648", ftInteger, "'2147483648' ist kein gültiger Integerwert"},
        {"1,5x", ftFloat, "'1,5x' ist kein gültiger Gleitkommawert"},
    };
    for (const Case& c : cases) {
        messages.messages.clear();
        // The valid value XX comes before the bad one. If the statement ran in spite of the failed
        // conversion, the language would no longer be DE at the end.
        EXPECT_FALSE(functions.dbUpdate("data", {"_rowid_"}, {"1"}, {"Language", "Reminder2"}, {"XX", c.value},
                                        {ftString, c.type}));
        EXPECT_THAT(messages.messages, ElementsAre(QString::fromUtf8(c.message)));
        EXPECT_EQ(functions.lastErrorKind(), TDbFunctions::ErrorKind::Conversion);
    }
    EXPECT_EQ(scalar("select Language as v from Data"), "DE") << "no statement ran";
}

TEST_F(DbFunctionsTest, DatabaseErrorsAreShownAndGiveFalse) {
    struct Case {
        const char* name;
        std::function<bool()> call;
        const char* inMessage;
    };
    // The ftDate value ends as a database error naming its parameter, not as a conversion failure.
    // The last two cases pass the count checks because all their lists are equally empty, and fail
    // only when SQLite meets the unfinished statement.
    const Case cases[] = {
        {"untyped parameter",
         [&] {
             return functions.dbInsert("Birthdays", {"Name", "Birthday"}, {"A", "1.1.2000"}, {ftString, ftDate});
         },
         "Birthday"},
        {"missing table", [&] { return functions.dbFind("Geburtstage", {"Name"}, {"A"}, {ftString}); }, "Geburtstage"},
        {"missing column",
         [&] { return functions.dbUpdate("data", {"_rowid_"}, {"1"}, {"Sprache"}, {"EN"}, {ftString}); }, "Sprache"},
        {"insert without fields", [&] { return functions.dbInsert("Birthdays", {}, {}, {}); }, "incomplete"},
        {"find without columns", [&] { return functions.dbFind("Birthdays", {}, {}, {}); }, "incomplete"},
    };
    for (const Case& c : cases) {
        messages.messages.clear();
        EXPECT_FALSE(c.call()) << c.name;
        // Exactly one message per failure is asserted, which also makes the index below valid.
        ASSERT_EQ(messages.messages.size(), 1) << c.name;
        EXPECT_THAT(messages.messages[0].toStdString(), ::testing::HasSubstr(c.inMessage)) << c.name;
        EXPECT_EQ(functions.lastErrorKind(), TDbFunctions::ErrorKind::Database) << c.name;
    }
    EXPECT_EQ(scalar("select count(*) as v from Birthdays"), "0");
    // The next call starts afresh.
    EXPECT_TRUE(functions.dbInsert("Birthdays", {"Name"}, {"A"}, {ftString}));
    // A successful call clears the error kind that the last failing case left behind.
    EXPECT_EQ(functions.lastErrorKind(), TDbFunctions::ErrorKind::None);
}

TEST_F(DbFunctionsTest, ScopedMessageServiceRestoresThePrevious) {
    // Declared outside the block so that it outlives the scope object that refers to it.
    CollectingMessageService other;
    {
        ScopedMessageService scope(functions, other);
        functions.dbFind("Geburtstage", {"Name"}, {"A"}, {ftString});
    }
    // The same failing find is made inside and after the block, so each service must end with
    // exactly one message.
    functions.dbFind("Geburtstage", {"Name"}, {"A"}, {ftString});
    EXPECT_EQ(other.messages.size(), 1);
    EXPECT_EQ(messages.messages.size(), 1);
}

TEST(Conversion, IntegerAcceptsSignAndDigitsWithin32Bits) {
    // A sign and leading zeros are accepted, and both ends of the 32-bit range are included.
    const std::pair<const char*, int32_t> good[] = {
        {"0", 0}, {"+7", 7}, {"-7", -7}, {"007", 7}, {"2147483647", 2147483647}, {"-2147483648", INT32_MIN}};
    for (const auto& [text, value] : good)
        EXPECT_EQ(toInteger32(QString::fromUtf8(text)), value) << text;
    // The list covers a missing digit, other notations, blanks on either side and one step beyond
    // each end of the range. The 20-digit number would overflow 64 bits as well. The last two are
    // digits in Unicode but not in ASCII.
    const char* bad[] = {"",    "+",  "-",  "1.0",        "1e3",         "0x10",
                         "$10", "1 ", " 1", "2147483648", "-2147483649", "99999999999999999999",
                         "٣",   "１"};
    for (const char* text : bad)
        EXPECT_THROW(toInteger32(QString::fromUtf8(text)), ConversionError) << text;
}

TEST(Conversion, FloatUsesTheLocalesDecimalSeparator) {
    // With a null pointer setlocale only reports the current setting. A later call may overwrite
    // the returned text, so it is copied into a string before the locale is changed.
    const char* saved = std::setlocale(LC_NUMERIC, nullptr);
    const std::string restore = saved ? saved : "C";
    EXPECT_DOUBLE_EQ(toFloat("2.5"), 2.5);
    EXPECT_DOUBLE_EQ(toFloat("-1e3"), -1000);
    EXPECT_DOUBLE_EQ(toFloat(".5"), 0.5);
    EXPECT_THROW(toFloat("2,5"), ConversionError);
    // The C library's strtod would read "nan" as a number, but it is refused here. So is 1e999,
    // which is beyond the largest double of about 1.8e308.
    EXPECT_THROW(toFloat("nan"), ConversionError);
    EXPECT_THROW(toFloat("1e999"), ConversionError);
    EXPECT_THROW(toFloat("."), ConversionError);
    // setlocale returns null when the locale is not installed. With it in force the comma
    // separates decimals, and the results for "2,5" and "2.5" swap.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        EXPECT_DOUBLE_EQ(toFloat("2,5"), 2.5);
        EXPECT_THROW(toFloat("2.5"), ConversionError);
        try {
            toFloat("2.5");
        } catch (const ConversionError& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), QString::fromUtf8("'2.5' ist kein gültiger Gleitkommawert"));
        }
    } else {
        GTEST_LOG_(INFO) << "de_DE.UTF-8 not installed; the German separator is not checked";
    }
    // The locale belongs to the whole process, so leaving the German one set would change how
    // later tests read numbers.
    std::setlocale(LC_NUMERIC, restore.c_str());
}

} // namespace
