// Helper of the end-to-end test: prepares a database whose birthdays fall today, tomorrow and in three
// days (dates written in the process locale's short date format), reads single values back, and
// finds a free TCP port on loopback.
//   shell_e2e_prepare create DBPATH
//   shell_e2e_prepare birthdays DBPATH     (the same three birthdays into an existing database; its
//                                           settings and language stay as they are)
//   shell_e2e_prepare value DBPATH SQL
//   shell_e2e_prepare exec DBPATH SQL
//   shell_e2e_prepare freeport
#include "reminders/ShortDateFormat.h"
#include "storage/FirstStart.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QTcpServer>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <sqlite3.h>

namespace {

// Day and month are padded to two digits. 5 March 1985 gives 05.03.1985 for DMY with ".",
// 1985-03-05 for YMD with "-" and 03/05/1985 for MDY with "/", the last one through the return
// after the switch.
QString dateText(QDate d, const lup::reminders::ShortDateFormat& f) {
    const QString day = QString::number(d.day()).rightJustified(2, u'0');
    const QString month = QString::number(d.month()).rightJustified(2, u'0');
    const QString year = QString::number(d.year());
    switch (f.Order) {
    case lup::reminders::DateOrder::DMY:
        return day + f.Separator + month + f.Separator + year;
    case lup::reminders::DateOrder::YMD:
        return year + f.Separator + month + f.Separator + day;
    case lup::reminders::DateOrder::MDY:
        break;
    }
    return month + f.Separator + day + f.Separator + year;
}

// Prints before closing, because the message belongs to the connection. The handle must be closed
// even after a failed open; closing a null one does nothing. Callers must not use db afterwards.
int fail(const char* what, sqlite3* db) {
    std::fprintf(stderr, "shell_e2e_prepare: %s: %s\n", what, db ? sqlite3_errmsg(db) : "");
    sqlite3_close(db);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    // A program starts in the "C" locale. This switches to the one from the environment and has to
    // come before the date format is read.
    std::setlocale(LC_ALL, "");
    QCoreApplication app(argc, argv);
    if (argc == 2 && std::strcmp(argv[1], "freeport") == 0) {
        QTcpServer server;
        // Port 0 lets the system choose. The port is released when server goes out of scope, so
        // the number printed is not reserved for the caller.
        if (!server.listen(QHostAddress::LocalHost, 0)) return 1;
        std::printf("%u\n", unsigned(server.serverPort()));
        return 0;
    }
    if (argc < 3) return 2;
    const QString path = QString::fromLocal8Bit(argv[2]);
    sqlite3* db = nullptr;
    if (std::strcmp(argv[1], "create") == 0 || std::strcmp(argv[1], "birthdays") == 0) {
        const bool create = std::strcmp(argv[1], "create") == 0;
        if (create) lup::storage::ensureDatabase(path, QStringLiteral("DE"));
        const auto format = lup::reminders::LocaleDateFormat().current();
        const QDate today = QDate::currentDate();
        // Filled for "create" alone. For "birthdays" it is empty, so the SQL below begins with the
        // INSERT and leaves the Data table as it is.
        const QString settings = create ? QStringLiteral("UPDATE Data SET Language = 'DE', Reminder1 = 1, Reminder2 = 0, "
                                                         "Reminder3 = 0, Reminder4 = 0;")
                                        : QString();
        // Days are added before years are taken away, so on 31 December 2024 Beta gets 1 January
        // 1995 and turns 30 tomorrow. The arg() call applies to the INSERT text, not to the
        // settings in front of it.
        const QString sql =
            settings + QStringLiteral(
                           "INSERT INTO Birthdays (Name, Birthday, NoYear) VALUES ('Alpha', '%1', 0), ('Beta', '%2', 1),"
                           " ('Gamma', '%3', 0);")
                           .arg(dateText(today.addYears(-40), format), dateText(today.addDays(1).addYears(-30), format),
                                dateText(today.addDays(3).addYears(-20), format));
        if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK) return fail("open", db);
        if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK) return fail("fill", db);
        sqlite3_close(db);
        return 0;
    }
    if (std::strcmp(argv[1], "exec") == 0 && argc == 4) {
        if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK) return fail("open", db);
        if (sqlite3_exec(db, argv[3], nullptr, nullptr, nullptr) != SQLITE_OK) return fail("exec", db);
        sqlite3_close(db);
        return 0;
    }
    if (std::strcmp(argv[1], "value") == 0 && argc == 4) {
        // Opened read-only, so a wrong path is an error instead of creating an empty database, as
        // the plain open for "exec" would.
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            return fail("open", db);
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, argv[3], -1, &stmt, nullptr) != SQLITE_OK) return fail("prepare", db);
        // Prints the first column of the first row. No row or a NULL prints nothing, and the exit
        // code is still 0.
        if (sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0))
            std::printf("%s\n", reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        // The statement must be finalized first, as sqlite3_close refuses to close a connection
        // that still has one.
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return 0;
    }
    // Unknown commands and a wrong number of arguments end here with 2, apart from 1 for an
    // operation that failed.
    return 2;
}
