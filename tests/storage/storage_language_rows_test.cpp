// The Language rows: every row of a new database complete and usable by the window and the scan,
// and an existing database gaining the rows it lacks without a row it has being changed, nor its
// settings, whatever stands in the way (a lock, a read-only file, a table of another shape).
#include "StorageTestSupport.h"
#include "storage/DbError.h"
#include "storage/DefaultTexts.h"
#include "storage/LanguageRows.h"
#include "support/Unprivileged.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <chrono>
#include <ostream>
#include <sqlite3.h>
#include <sys/stat.h>

// Lets googletest print texts in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

using namespace lup::storage;

namespace {

// Every row of a query as "column=value" texts joined by '|', in the query's order.
QStringList dump(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    QStringList rows;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        rows << QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(db));
    } else {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            QStringList fields;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                fields << QString::fromUtf8(sqlite3_column_name(stmt, i)) + "=" +
                              (text ? QString::fromUtf8(text) : QStringLiteral("NULL"));
            }
            rows << fields.join('|');
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

void exec(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

QByteArray digest(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
}

// A Language row read back from a file, column name to text.
using Row = QMap<QString, QString>;

QList<Row> languageRows(const QString& path) {
    QList<Row> rows;
    for (const QString& line : dump(path, "SELECT * FROM Language ORDER BY _id")) {
        Row row;
        for (const QString& field : line.split('|'))
            row.insert(field.section('=', 0, 0), field.section('=', 1));
        rows << row;
    }
    return rows;
}

class LanguageRowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("lup.db");
    }
    // A database as the first start made it before there were more languages than German and
    // English, with a text the user changed and English chosen.
    void makeTwoLanguageDatabase() {
        ASSERT_TRUE(ensureDatabase(path, "DE"));
        exec(path, "DELETE FROM Language WHERE Language NOT IN ('DE', 'EN');"
                   "UPDATE Language SET LanguageSelection = 'DE,EN';"
                   "UPDATE Language SET Message0 = 'feiert heute!' WHERE Language = 'DE';"
                   "UPDATE Data SET Language = 'EN', Reminder2 = 5;");
    }
    QTemporaryDir dir;
    QString path;
};

TEST_F(LanguageRowsTest, EveryRowIsCompleteAndFitsTheWindowAndTheScan) {
    ASSERT_TRUE(ensureDatabase(path, "EN"));
    const QList<Row> rows = languageRows(path);
    ASSERT_EQ(rows.size(), int(detail::defaultLanguageRows().size()));
    QStringList codes;
    for (const Row& row : rows)
        codes << row.value("Language");
    const Row& english = rows[1];
    ASSERT_EQ(english.value("Language"), "EN");

    const QRegularExpression dayCount("^[1-9][0-9]{0,2}$");
    for (const Row& row : rows) {
        const std::string code = row.value("Language").toStdString();
        SCOPED_TRACE("row " + code);
        EXPECT_TRUE(QRegularExpression("^[A-Z]{2}$").match(row.value("Language")).hasMatch());
        EXPECT_EQ(codes.count(row.value("Language")), 1) << "codes are unique";
        for (const detail::LanguageColumn& column : detail::languageColumns()) {
            ASSERT_TRUE(row.contains(column.name)) << column.name;
            const QString value = row.value(column.name);
            EXPECT_FALSE(value.isEmpty() || value == "NULL") << column.name;
            EXPECT_EQ(value, value.trimmed()) << column.name << ": no blank at either end";
        }
        // Every row offers every language, in the same order: the list's selection is restored by
        // its position when the language changes.
        EXPECT_EQ(row.value("LanguageSelection"), codes.join(','));

        // The scan puts the number of days in place of the first %days% of Message4 and Message5, and
        // a blank and the age after Message1, Message3 and Message5.
        for (const char* name : {"Message0", "Message1", "Message2", "Message3", "Message8"})
            EXPECT_FALSE(row.value(name).contains('%')) << name << ": " << row.value(name).toStdString();
        for (const char* name : {"Message4", "Message5"})
            EXPECT_EQ(row.value(name).count("%days%"), 1) << name << ": " << row.value(name).toStdString();
        for (const char* name : {"Message1", "Message3", "Message5"}) {
            const QChar last = row.value(name).back();
            EXPECT_TRUE(last.isLetter() || last == ':') << name << " ends in '" << QString(last).toStdString()
                                                         << "': the age follows a word or a label";
        }
        for (const char* name : {"Message0", "Message2", "Message4", "Message8"}) {
            const QChar last = row.value(name).back();
            EXPECT_TRUE(last == '.' || last == u'。') << name << ": a whole sentence";
        }

        // The lead-time lists: an entry meaning off, then the English row's numbers in its order.
        for (const char* name : {"SelectionReminder2", "SelectionReminder3", "SelectionReminder4"}) {
            QStringList entries = row.value(name).split(',');
            QStringList englishEntries = english.value(name).split(',');
            ASSERT_EQ(entries.size(), englishEntries.size()) << name;
            const QString off = entries.takeFirst();
            englishEntries.takeFirst();
            EXPECT_FALSE(dayCount.match(off).hasMatch()) << name << ": the first entry means off";
            EXPECT_EQ(entries, englishEntries) << name;
            for (const QString& entry : entries)
                EXPECT_TRUE(dayCount.match(entry).hasMatch()) << name << ": " << entry.toStdString();
        }
        // Entry lists split at commas and also at blanks, quotes and control characters.
        for (const char* name : {"LanguageSelection", "SelectionReminder2", "SelectionReminder3", "SelectionReminder4"})
            EXPECT_FALSE(row.value(name).contains(QRegularExpression("[\\s\"\\x00-\\x1f]"))) << name;
    }
}

TEST_F(LanguageRowsTest, AnOlderDatabaseGainsTheMissingRowsAndKeepsEverythingElse) {
    makeTwoLanguageDatabase();
    const QStringList before = dump(path, "SELECT * FROM Language ORDER BY _id");
    const QStringList data = dump(path, "SELECT * FROM Data");
    const QStringList schema = dump(path, "SELECT sql FROM sqlite_master ORDER BY name");

    const AddedLanguageRows result = addMissingLanguageRows(path);
    EXPECT_EQ(result.added, QStringList({"FR", "ES", "IT", "NL", "PL", "PT", "JA", "ZH"}));
    EXPECT_TRUE(result.leftAlone.isEmpty());

    const QStringList after = dump(path, "SELECT * FROM Language ORDER BY _id");
    ASSERT_EQ(after.size(), 10);
    EXPECT_EQ(after.mid(0, 2), before) << "the rows it had are unchanged, the user's text included";
    EXPECT_EQ(dump(path, "SELECT * FROM Data"), data) << "the chosen language and lead times are kept";
    EXPECT_EQ(dump(path, "SELECT sql FROM sqlite_master ORDER BY name"), schema);
    EXPECT_EQ(dump(path, "PRAGMA integrity_check"), QStringList({"integrity_check=ok"}));
    // The added rows are the rows a new database has.
    const QString fresh = dir.filePath("fresh.db");
    ASSERT_TRUE(ensureDatabase(fresh, "EN"));
    EXPECT_EQ(languageRows(path).mid(2), languageRows(fresh).mid(2));

    // Once complete, the file is not written again.
    const QByteArray complete = digest(path);
    EXPECT_TRUE(addMissingLanguageRows(path).added.isEmpty());
    EXPECT_EQ(digest(path), complete);
}

TEST_F(LanguageRowsTest, ACodeThatIsThereInAnotherCaseIsNotAddedAgain) {
    makeTwoLanguageDatabase();
    exec(path, "UPDATE Language SET Language = 'fr' WHERE Language = 'DE'");
    const AddedLanguageRows result = addMissingLanguageRows(path);
    EXPECT_EQ(result.added, QStringList({"DE", "ES", "IT", "NL", "PL", "PT", "JA", "ZH"}));
}

TEST_F(LanguageRowsTest, ATableOfAnotherShapeIsLeftAlone) {
    makeTwoLanguageDatabase();
    exec(path, "ALTER TABLE Language ADD COLUMN Message9 TEXT");
    const QByteArray before = digest(path);
    const AddedLanguageRows result = addMissingLanguageRows(path);
    EXPECT_TRUE(result.added.isEmpty());
    EXPECT_THAT(result.leftAlone.toStdString(), ::testing::HasSubstr("other columns"));
    EXPECT_EQ(digest(path), before);

    // No Language table at all: an error naming it, and the file as it was.
    const QString other = dir.filePath("other.db");
    exec(other, "CREATE TABLE Data (Language TEXT)");
    const QByteArray otherBefore = digest(other);
    try {
        addMissingLanguageRows(other);
        ADD_FAILURE() << "no error";
    } catch (const DbError& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("Language"));
    }
    EXPECT_EQ(digest(other), otherBefore);
}

TEST_F(LanguageRowsTest, ALockHeldByAnotherProcessEndsTheAttemptSoonAndChangesNothing) {
    makeTwoLanguageDatabase();
    const QByteArray before = digest(path);
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    const auto start = std::chrono::steady_clock::now();
    try {
        addMissingLanguageRows(path, 200);
        ADD_FAILURE() << "no error while the file is locked";
    } catch (const DbError& e) {
        EXPECT_EQ(failureKindOf(e.code()), FailureKind::Busy) << e.what();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    EXPECT_EQ(digest(path), before);

    // A lock that comes between the look and the write (another process's reserved lock) too.
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_THROW(addMissingLanguageRows(path, 200), DbError);
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    EXPECT_EQ(digest(path), before);

    EXPECT_EQ(addMissingLanguageRows(path).added.size(), 8) << "the next start adds them";
}

TEST_F(LanguageRowsTest, AReadOnlyFileIsLeftAlone) {
    makeTwoLanguageDatabase();
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    const QByteArray before = digest(path);
    const auto seen = lup::test::runUnprivileged([&] {
        try {
            const AddedLanguageRows result = addMissingLanguageRows(path);
            return "added " + result.added.join(',').toStdString() + "; left alone: " + result.leftAlone.toStdString();
        } catch (const DbError& e) {
            return std::string("error: ") + e.what();
        }
    });
    if (!seen) GTEST_SKIP() << "cannot run as nobody here";
    EXPECT_EQ(*seen, "added ; left alone: the database is read-only");
    EXPECT_EQ(digest(path), before);
}

} // namespace
