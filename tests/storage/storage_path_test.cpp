// Where the database lives and how the first start makes it: the path rule for a table of
// environments, the complete new database, and that an existing file is never touched.
#include "StorageTestSupport.h"
#include "storage/DbError.h"
#include "storage/DbPath.h"
#include "storage/Query.h"
#include "storage/Table.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <sys/stat.h>

using namespace lup::storage;

namespace {

EnvLookup fakeEnv(QMap<QString, QString> vars) {
    return [vars](const char* name) { return vars.value(QString::fromLatin1(name)); };
}

TEST(DbPath, FollowsTheXdgRule) {
    struct Case {
        QMap<QString, QString> env;
        const char* expected;
    };
    const Case cases[] = {
        {{{"XDG_DATA_HOME", "/data"}, {"HOME", "/home/u"}}, "/data/Tar!velin/lup.db"},
        {{{"XDG_DATA_HOME", "/data/"}, {"HOME", "/home/u"}}, "/data/Tar!velin/lup.db"},
        {{{"XDG_DATA_HOME", "data"}, {"HOME", "/home/u"}}, "/home/u/.local/share/Tar!velin/lup.db"},
        {{{"XDG_DATA_HOME", ""}, {"HOME", "/home/u"}}, "/home/u/.local/share/Tar!velin/lup.db"},
        {{{"HOME", "/home/u/"}}, "/home/u/.local/share/Tar!velin/lup.db"},
        {{{"HOME", "/"}}, "/.local/share/Tar!velin/lup.db"},
        {{{"XDG_DATA_HOME", "rel"}, {"HOME", "rel/home"}}, "Tar!velin/lup.db"},
        {{{"HOME", ""}}, "Tar!velin/lup.db"},
        {{}, "Tar!velin/lup.db"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(databasePath(fakeEnv(c.env)), QString::fromUtf8(c.expected))
            << c.env.value("XDG_DATA_HOME").toStdString() << " / " << c.env.value("HOME").toStdString();
    EXPECT_EQ(xdgBaseFolder(fakeEnv({{"XDG_CONFIG_HOME", "cfg"}, {"HOME", "/h"}}), "XDG_CONFIG_HOME", ".config"),
              "/h/.config");
}

TEST(DbPath, BeforeConnectRecomputesThePathOnEveryConnect) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray savedXdg = qgetenv("XDG_DATA_HOME");
    const QString first = dir.filePath("one"), second = dir.filePath("two");
    Connection connection;
    connection.Params.Database = QStringLiteral("/nonexistent/elsewhere.db");
    connection.BeforeConnect = [](Connection& c) { dbConnectionBeforeConnect(c); };

    qputenv("XDG_DATA_HOME", QFile::encodeName(first));
    ASSERT_TRUE(ensureDatabase(databasePath(), "EN"));
    connection.setConnected(true);
    EXPECT_EQ(connection.Params.Database, first + "/Tar!velin/lup.db");

    qputenv("XDG_DATA_HOME", QFile::encodeName(second));
    ASSERT_TRUE(ensureDatabase(databasePath(), "EN"));
    connection.setConnected(false);
    connection.setConnected(true);
    EXPECT_EQ(connection.Params.Database, second + "/Tar!velin/lup.db");

    if (savedXdg.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", savedXdg);
}

TEST(FirstStart, LanguageComesFromLcMessagesAsSetlocaleResolvesIt) {
    struct Case {
        QMap<QString, QString> env;
        const char* expected;
    };
    const Case cases[] = {
        {{{"LANG", "de_DE.UTF-8"}}, "DE"},
        {{{"LANG", "de"}}, "DE"},
        {{{"LC_MESSAGES", "de_CH.UTF-8@euro"}, {"LANG", "en_US.UTF-8"}}, "DE"},
        {{{"LC_ALL", "en_GB.UTF-8"}, {"LC_MESSAGES", "de_DE.UTF-8"}}, "EN"},
        {{{"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", "de_AT.UTF-8"}}, "DE"},
        {{{"LANG", "C.UTF-8"}}, "EN"},
        {{{"LANG", "dsb_DE.UTF-8"}}, "EN"},
        {{{"LANG", "fr_FR.UTF-8"}}, "EN"},
        {{}, "EN"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(languageCodeFor(fakeEnv(c.env)), c.expected) << c.env.value("LANG").toStdString();
}

class FirstStartTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QTemporaryDir dir;
};

QStringList column(Connection& connection, const char* table, const char* name) {
    Table t(connection);
    t.TableName = QString::fromLatin1(table);
    t.Open();
    QStringList values;
    for (; !t.Eof(); t.Next())
        values << t.FieldByName(QString::fromLatin1(name)).AsString();
    return values;
}

TEST_F(FirstStartTest, CreatesACompleteDatabaseInAPrivateFolder) {
    const QString path = dir.filePath("xdg/Tar!velin/lup.db");
    ASSERT_TRUE(ensureDatabase(path, "EN"));
    for (const char* folder : {"xdg", "xdg/Tar!velin"}) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(dir.filePath(folder)).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
    EXPECT_EQ(QDir(dir.filePath("xdg/Tar!velin")).entryList(QDir::Files | QDir::Hidden), QStringList({"lup.db"}))
        << "no temporary file is left behind";

    Connection c;
    c.Params.Database = path;
    c.setConnected(true);

    // Column types as the application reads and writes them.
    Query info(c);
    info.SQL.Add("select m.name || '.' || p.name || ':' || p.type || (case when p.pk then ' pk' else '' end) as d "
                 "from sqlite_master m, pragma_table_info(m.name) p where m.type = 'table' and m.name <> 'Language' "
                 "order by m.name, p.cid");
    info.Open();
    QStringList columns;
    for (; !info.Eof(); info.Next())
        columns << info.FieldByName("d").AsString();
    EXPECT_EQ(columns, QStringList({"Birthdays._id:INTEGER pk", "Birthdays.Name:TEXT", "Birthdays.Birthday:TEXT",
                                    "Birthdays.NoYear:INTEGER", "Data._id:INTEGER pk", "Data.Language:TEXT",
                                    "Data.Reminder1:INTEGER", "Data.Reminder2:INTEGER", "Data.Reminder3:INTEGER",
                                    "Data.Reminder4:INTEGER"}));
    Query indexQuery(c);
    indexQuery.SQL.Add("select count(*) as n from pragma_index_list('Birthdays') l, pragma_index_info(l.name) i "
                       "where i.name = 'Name'");
    indexQuery.Open();
    EXPECT_EQ(indexQuery.FieldByName("n").AsInteger(), 1);

    Table data(c);
    data.TableName = "Data";
    data.Open();
    EXPECT_EQ(data.RecordCount(), 1);
    EXPECT_EQ(data.FieldByName("_id").AsInteger(), 1);
    EXPECT_EQ(data.FieldByName("Language").AsString(), "EN");
    EXPECT_EQ(data.FieldByName("Reminder1").AsInteger(), 1);
    for (const char* name : {"Reminder2", "Reminder3", "Reminder4"})
        EXPECT_EQ(data.FieldByName(name).AsString(), "0") << name;

    EXPECT_EQ(column(c, "Language", "Language"), QStringList({"DE", "EN"}));
    EXPECT_EQ(column(c, "Language", "LanguageSelection"), QStringList({"DE,EN", "DE,EN"}));
    EXPECT_EQ(column(c, "Language", "Message0"), QStringList({"hat heute Geburtstag.", "has a birthday today."}));
}

TEST_F(FirstStartTest, LanguageRowsAreCompleteAndFitTheirUse) {
    const QString path = dir.filePath("lup.db");
    ASSERT_TRUE(ensureDatabase(path, "DE"));
    Connection c;
    c.Params.Database = path;
    c.setConnected(true);
    EXPECT_EQ(column(c, "Data", "Language"), QStringList({"DE"}));

    const QStringList expectedColumns = {"Language",
                                         "LanguageSelection",
                                         "lblSettingsLanguage",
                                         "lblReminderHeadline",
                                         "Reminder1",
                                         "Reminder2",
                                         "Reminder3",
                                         "Reminder4",
                                         "Reminder5",
                                         "SelectionReminder2",
                                         "SelectionReminder3",
                                         "SelectionReminder4",
                                         "Message0",
                                         "Message1",
                                         "Message2",
                                         "Message3",
                                         "Message4",
                                         "Message5",
                                         "Message8"};
    for (const QString& name : expectedColumns) {
        for (const QString& value : column(c, "Language", name.toUtf8().constData()))
            EXPECT_FALSE(value.trimmed().isEmpty()) << name.toStdString();
    }
    for (const char* name : {"Message4", "Message5"}) {
        for (const QString& value : column(c, "Language", name))
            EXPECT_EQ(value.count("%days%"), 1) << name << ": " << value.toStdString();
    }
    // The age follows after a blank.
    for (const char* name : {"Message1", "Message3", "Message5"}) {
        for (const QString& value : column(c, "Language", name))
            EXPECT_TRUE(value.back().isLetter()) << name << ": " << value.toStdString();
    }
    const QStringList offEntries = {"aus", "off"};
    for (const char* name : {"SelectionReminder2", "SelectionReminder3", "SelectionReminder4"}) {
        const QStringList lists = column(c, "Language", name);
        ASSERT_EQ(lists.size(), 2);
        QStringList days[2];
        for (int row = 0; row < 2; ++row) {
            QStringList entries = lists[row].split(',');
            EXPECT_EQ(entries.takeFirst(), offEntries[row]) << name;
            for (const QString& entry : entries) {
                EXPECT_TRUE(QRegularExpression("^[1-9][0-9]{0,2}$").match(entry).hasMatch()) << name;
                EXPECT_LE(entry.size(), 3);
            }
            days[row] = entries;
        }
        EXPECT_EQ(days[0], days[1]) << name << ": selections are restored by position across languages";
        EXPECT_FALSE(days[0].isEmpty());
    }
}

TEST_F(FirstStartTest, AnExistingFileIsLeftAlone) {
    const QString junk = dir.filePath("junk.db");
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("kein SQLite");
    }
    EXPECT_FALSE(ensureDatabase(junk, "DE"));
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "kein SQLite");

    // A database of another shape keeps its shape: the missing tables are an error at open.
    const QString other = dir.filePath("other.db");
    {
        Connection c;
        c.Params.Database = other;
        c.setConnected(true);
        c.exec("create table Birthdays (Name text)");
    }
    EXPECT_FALSE(ensureDatabase(other, "DE"));
    Connection c;
    c.Params.Database = other;
    c.setConnected(true);
    Table language(c);
    language.TableName = "Language";
    EXPECT_THROW(language.Open(), DbError);
}

TEST_F(FirstStartTest, AFolderThatCannotBeMadeIsAnError) {
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    try {
        ensureDatabase(dir.filePath("file/Tar!velin/lup.db"), "DE");
        ADD_FAILURE() << "no error";
    } catch (const DbError& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("file/Tar!velin"));
    }
}

} // namespace
