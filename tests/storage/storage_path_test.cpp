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
#include <sys/stat.h>

using namespace lup::storage;

namespace {

// Checks the path and language rules against made-up environments, then the creation of the
// database on disk. The rule tests hand fakeEnv lookups to databasePath, xdgBaseFolder and
// languageCodeFor; a name absent from the map reads as a null string, like a variable that is not
// set. The reconnect test changes the real XDG_DATA_HOME instead and has to put it back. The
// fixture tests pass ensureDatabase a path inside their own temporary folder and look at the
// result through the file system, Connection, Query and Table.
EnvLookup fakeEnv(QMap<QString, QString> vars) {
    return [vars](const char* name) { return vars.value(QString::fromLatin1(name)); };
}

TEST(DbPath, FollowsTheXdgRule) {
    struct Case {
        QMap<QString, QString> env;
        const char* expected;
    };
    // XDG_DATA_HOME counts only when it is absolute: "/data" and "/data/" give the same path,
    // while "data" and an empty value fall back to HOME with .local/share. If HOME is relative,
    // empty or unset as well, the path is relative to the working directory.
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
    // The same rule holds for other base folders: the relative "cfg" is passed over, and HOME with
    // the given fallback ".config" is used.
    EXPECT_EQ(xdgBaseFolder(fakeEnv({{"XDG_CONFIG_HOME", "cfg"}, {"HOME", "/h"}}), "XDG_CONFIG_HOME", ".config"),
              "/h/.config");
}

TEST(DbPath, BeforeConnectRecomputesThePathOnEveryConnect) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // An unset variable gives a null array, one set to nothing an empty array. The restore at the
    // end needs this difference to choose between unsetting and setting.
    const QByteArray savedXdg = qgetenv("XDG_DATA_HOME");
    const QString first = dir.filePath("one"), second = dir.filePath("two");
    Connection connection;
    // The first path check can pass only if the handler replaces this value at connect.
    connection.Params.Database = QStringLiteral("/nonexistent/elsewhere.db");
    connection.BeforeConnect = [](Connection& c) { dbConnectionBeforeConnect(c); };

    qputenv("XDG_DATA_HOME", QFile::encodeName(first));
    ASSERT_TRUE(ensureDatabase(databasePath(), "EN"));
    connection.setConnected(true);
    EXPECT_EQ(connection.Params.Database, first + "/Tar!velin/lup.db");

    qputenv("XDG_DATA_HOME", QFile::encodeName(second));
    ASSERT_TRUE(ensureDatabase(databasePath(), "EN"));
    // Disconnect first, so that the next line is a new connect and runs the handler with the
    // second folder in force.
    connection.setConnected(false);
    connection.setConnected(true);
    EXPECT_EQ(connection.Params.Database, second + "/Tar!velin/lup.db");

    if (savedXdg.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", savedXdg);
}

TEST(FirstStart, LanguageComesFromLanguageOrTheMessagesLocaleInGettextsOrder) {
    struct Case {
        QMap<QString, QString> env;
        const char* expected;
    };
    // LC_ALL beats LC_MESSAGES, which beats LANG, and empty values are skipped. The language code
    // must match as a whole: "dsb_DE.UTF-8" gives EN, not DE. For Chinese the region decides as
    // well. In LANGUAGE an empty entry is skipped, so ":nl" gives NL, but an unknown first entry
    // ends the search: "eo:fr" gives EN, not FR. C.UTF-8 does not switch LANGUAGE off as plain C
    // does.
    const Case cases[] = {
        {{{"LANG", "de_DE.UTF-8"}}, "DE"},
        {{{"LANG", "de"}}, "DE"},
        {{{"LC_MESSAGES", "de_CH.UTF-8@euro"}, {"LANG", "en_US.UTF-8"}}, "DE"},
        {{{"LC_ALL", "en_GB.UTF-8"}, {"LC_MESSAGES", "de_DE.UTF-8"}}, "EN"},
        {{{"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", "de_AT.UTF-8"}}, "DE"},
        {{{"LANG", "C.UTF-8"}}, "EN"},
        {{{"LANG", "dsb_DE.UTF-8"}}, "EN"},
        {{{"LANG", "fr_FR.UTF-8"}}, "FR"},
        {{{"LANG", "fr_CA.UTF-8"}}, "FR"},
        {{{"LANG", "es_MX.UTF-8"}}, "ES"},
        {{{"LANG", "it_IT.UTF-8"}}, "IT"},
        {{{"LANG", "nl_BE.UTF-8"}}, "NL"},
        {{{"LANG", "pl_PL.UTF-8"}}, "PL"},
        {{{"LANG", "pt_BR.UTF-8"}}, "PT"},
        {{{"LANG", "pt_PT.UTF-8"}}, "PT"},
        {{{"LANG", "ja_JP.UTF-8"}}, "JA"},
        {{{"LANG", "zh_CN.UTF-8"}}, "ZH"},
        {{{"LANG", "zh_SG.UTF-8"}}, "ZH"},
        {{{"LANG", "zh_TW.UTF-8"}}, "EN"}, // Traditional characters: the row is Simplified
        {{{"LANG", "zh_HK.UTF-8"}}, "EN"},
        {{{"LANG", "ko_KR.UTF-8"}}, "EN"},
        {{{"LANG", "eo"}}, "EN"},
        // LANGUAGE comes first, its first entry counts, and it counts only with a locale other than C.
        {{{"LANGUAGE", "ja:fr"}, {"LANG", "de_DE.UTF-8"}}, "JA"},
        {{{"LANGUAGE", "pt_BR:pt"}, {"LC_ALL", "en_US.UTF-8"}}, "PT"},
        {{{"LANGUAGE", "eo:fr"}, {"LANG", "de_DE.UTF-8"}}, "EN"},
        {{{"LANGUAGE", ":nl"}, {"LANG", "de_DE.UTF-8"}}, "NL"},
        {{{"LANGUAGE", ""}, {"LANG", "pl_PL.UTF-8"}}, "PL"},
        {{{"LANGUAGE", "fr"}, {"LANG", "C"}}, "EN"},
        {{{"LANGUAGE", "fr"}, {"LC_ALL", "POSIX"}, {"LANG", "de_DE.UTF-8"}}, "EN"},
        {{{"LANGUAGE", "fr"}}, "EN"},
        {{{"LANGUAGE", "it"}, {"LANG", "C.UTF-8"}}, "IT"},
        {{}, "EN"},
    };
    for (const Case& c : cases) {
        QStringList described;
        for (auto it = c.env.begin(); it != c.env.end(); ++it)
            described << it.key() + "=" + it.value();
        EXPECT_EQ(languageCodeFor(fakeEnv(c.env)).toStdString(), c.expected) << described.join(" ").toStdString();
    }
}

class FirstStartTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running without a folder.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QTemporaryDir dir;
};

// Collects one field of every row as text. No index fields are set, so the rows come in the order
// the table yields by itself, and the check of the language codes depends on that order.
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
    // Neither xdg nor the folder below it exists yet, so both levels have to be made.
    const QString path = dir.filePath("xdg/Tar!velin/lup.db");
    ASSERT_TRUE(ensureDatabase(path, "EN"));
    for (const char* folder : {"xdg", "xdg/Tar!velin"}) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(dir.filePath(folder)).constData(), &st), 0);
        // The mask drops the file type bits; 0700 gives access to the owner alone. The upper
        // folder is held to this too, not just the last one.
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
    // Hidden files are listed as well, so a leftover whose name starts with a dot would show up.
    EXPECT_EQ(QDir(dir.filePath("xdg/Tar!velin")).entryList(QDir::Files | QDir::Hidden), QStringList({"lup.db"}))
        << "no temporary file is left behind";

    Connection c;
    c.Params.Database = path;
    c.setConnected(true);

    // Column types as the application reads and writes them.
    Query info(c);
    // Gives one text per column, such as "Data._id:INTEGER pk", with tables sorted by name and
    // columns in declared order (cid). Language is left out here; its rows are checked further
    // down.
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
    // Counts the index columns called Name over all indexes of Birthdays, so 1 means that exactly
    // one index holds it.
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
    // Compared as text because AsInteger reads NULL as 0 too; "0" proves that a zero is stored.
    for (const char* name : {"Reminder2", "Reminder3", "Reminder4"})
        EXPECT_EQ(data.FieldByName(name).AsString(), "0") << name;

    const QStringList codes = {"DE", "EN", "FR", "ES", "IT", "NL", "PL", "PT", "JA", "ZH"};
    EXPECT_EQ(column(c, "Language", "Language"), codes);
    // QStringList(n, text) repeats the text n times: each of the ten rows carries the same list
    // "DE,EN,...,ZH".
    EXPECT_EQ(column(c, "Language", "LanguageSelection"), QStringList(codes.size(), codes.join(',')));
    EXPECT_EQ(column(c, "Language", "Message0").mid(0, 2),
              QStringList({"hat heute Geburtstag.", "has a birthday today."}));
}

TEST_F(FirstStartTest, AnExistingFileIsLeftAlone) {
    const QString junk = dir.filePath("junk.db");
    {
        // The block closes the file, so the bytes are written out before ensureDatabase meets it.
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("kein SQLite");
    }
    // The result tells whether a database was made: true for a new one, false for a file that was
    // there, whatever it holds.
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
    // A plain file where a folder is needed makes the creation fail for every user; missing
    // permissions would not stop root.
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    try {
        ensureDatabase(dir.filePath("file/Tar!velin/lup.db"), "DE");
        // Reached on either return value: false already means that a file was there, so a failed
        // creation has to arrive as an exception.
        ADD_FAILURE() << "no error";
    } catch (const DbError& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("file/Tar!velin"));
    }
}

} // namespace
