#include "shell/ApplicationMain.h"

#include "reminders/Clock.h"
#include "reminders/ShortDateFormat.h"
#include "shell/Application.h"
#include "shell/GraphicalSession.h"
#include "shell/CompanionCommands.h"
#include "shell/MessageBoxes.h"
#include "shell/ShellServices.h"
#include "shell/SingleInstance.h"
#include "shell/TerminationSignals.h"
#include "shell/lupWinUnit.h"
#include "storage/DbPath.h"
#include "storage/FirstStart.h"
#include "storage/LanguageRows.h"

#include <QFile>
#include <QNetworkProxyFactory>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string_view>
#include <sys/stat.h>

namespace lup::shell {

namespace {

bool pathIsMissing(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

void printLine(const char* line) {
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// A database made before some languages had rows gains them. Best effort: whatever stands in the way
// (a lock, a read-only file, a file of another version) is logged, and start-up goes on with the rows
// the file has; the connect that follows reports what keeps the database from opening.
void addMissingLanguageRows(const QString& path) {
    const auto notAdded = [&](const QString& reason) {
        logMessage(QStringLiteral("Language rows of newer languages not added to %1: %2").arg(path, reason));
    };
    try {
        const storage::AddedLanguageRows result = storage::addMissingLanguageRows(path);
        if (!result.added.isEmpty())
            logMessage(
                QStringLiteral("Language rows added to %1: %2").arg(path, result.added.join(QStringLiteral(", "))));
        if (!result.leftAlone.isEmpty()) notAdded(result.leftAlone);
    } catch (const std::exception& e) {
        notAdded(QString::fromUtf8(e.what()));
    }
}

// What --help prints. The exit statuses are the ones runApplication() returns.
constexpr const char* kUsage =
    "usage: lupWin [--upcoming]\n"
    "       lupWin --companions\n"
    "       lupWin --forget-companion NAME|all\n"
    "       lupWin --help | --version\n"
    "Reminds of birthdays from the tray. Started again while it runs, it opens the running one's\n"
    "settings window (or, with --upcoming, its window of the coming birthdays) and exits.\n"
    "  --upcoming                  open the window of the coming birthdays\n"
    "  --companions                list the companions bonded with this desktop (needs no display)\n"
    "  --forget-companion NAME|all remove those bonds: the companion pairs again only with the code\n"
    "  --help                      print this text and exit\n"
    "  --version                   print the version and exit\n"
    "Qt's own options, such as -platform xcb, are taken too. man lupWin tells more.\n"
    "Exit status: 0 ended in order or handed over to the running lupWin, 1 could not start,\n"
    "2 unknown option.";

// --help or --version anywhere among the arguments (but as the name after --forget-companion) answers
// at once, with no display needed. Nothing when neither is there.
std::optional<int> runInformationOption(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--forget-companion") {
            ++i;
        } else if (arg == "--help" || arg == "-h") {
            printLine(kUsage);
            return 0;
        } else if (arg == "--version") {
            printLine("lupWin " LUP_VERSION);
            return 0;
        }
    }
    return std::nullopt;
}

struct Options {
    bool upcoming = false; // --upcoming: open the window of the coming birthdays
};

// The arguments Qt left (it takes its own, such as -platform). False after logging an unknown one.
bool readOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--upcoming")) {
            options.upcoming = true;
            continue;
        }
        logMessage(QStringLiteral("unknown option '%1' (known: --upcoming, --companions, --forget-companion NAME|all, --help, --version)").arg(arg));
        return false;
    }
    return true;
}

} // namespace

int runApplication(int argc, char** argv) {
    if (const auto status = runInformationOption(argc, argv)) return *status;
    // The companion commands work on files alone, with no display and whether or not lupWin runs.
    if (const auto status = runCompanionCommand(argc, argv)) return *status;
    // Without a display the toolkit aborts the process with advice to reinstall; say what is missing.
    if (graphicalSessionMissing(storage::processEnvironment(), platformArgument(argc, argv))) {
        logMessage(QString::fromLatin1(kNoGraphicalSessionMessage));
        return 1;
    }
    Application app(argc, argv);
    Application::setApplicationName(QStringLiteral("lupWin"));
    Options options;
    if (!readOptions(argc, argv, options)) return 2;

    Application::setDesktopFileName(QStringLiteral("lupWin"));
    // Every window carries the icon, also on a desktop without a tray.
    Application::setWindowIcon(applicationIcon());
    // The application lives in the tray: a closed box or a hidden window must not end it.
    Application::setQuitOnLastWindowClosed(false);
    // The companion endpoint serves the local network alone, so no proxy may stand between it and a
    // companion; asking the desktop's proxy configuration (libproxy, on a thread of its own) when it
    // starts listening only held up every start.
    QNetworkProxyFactory::setUseSystemConfiguration(false);

    ModalMessageBoxes boxes;
    app.setErrorDisplay(&boxes);

    SingleInstance instance(storage::databasePath(), instanceFolder());
    bool first = true;
    try {
        first = instance.tryBecomeFirst();
    } catch (const std::exception& e) {
        // Without the lock the application still reminds; only a second start cannot find it.
        logMessage(QString::fromUtf8(e.what()));
    }
    if (!first) {
        const auto request =
            options.upcoming ? SingleInstance::Request::OpenUpcoming : SingleInstance::Request::OpenSettings;
        if (instance.askRunning(request)) {
            printLine(options.upcoming ? kAlreadyRunningUpcomingLine : kAlreadyRunningLine);
            return 0;
        }
        logMessage(QStringLiteral("another lupWin holds the lock for this database but does not answer"));
        return 1;
    }

    const reminders::SystemClock clock;
    reminders::LocaleDateFormat dateFormat;
    TerminationSignals termination;
    TlupWinForm lupWinForm(desktopServices(boxes, clock, dateFormat));
    // The first start makes the database before connecting, so the connect step reports its failure.
    lupWinForm.dbConnection.BeforeConnect = [](storage::Connection& connection) {
        storage::dbConnectionBeforeConnect(connection);
        const QString& path = connection.Params.Database;
        // Only a missing file needs the language of the first start, whose reading of the locale
        // is not free; anything else at the path is left to the connect, as ensureDatabase would.
        if (pathIsMissing(path))
            storage::ensureDatabase(path, storage::defaultLanguageCode());
        else
            addMissingLanguageRows(path);
    };

    QObject::connect(&instance, &SingleInstance::settingsRequested, &lupWinForm,
                     [&] { runGuarded(boxes, [&] { lupWinForm.openSettingsOnRequest(); }); });
    QObject::connect(&instance, &SingleInstance::upcomingRequested, &lupWinForm,
                     [&] { runGuarded(boxes, [&] { lupWinForm.openUpcomingOnRequest(); }); });
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &lupWinForm,
                     [&] { runGuarded(boxes, [&] { lupWinForm.popCloseClick(); }); });

    runGuarded(boxes, [&] { lupWinForm.FormCreate(); });
    if (qEnvironmentVariable("LUP_TRACE_STARTUP") == QLatin1String("1")) printLine("lupWin: start-up finished");
    // An end asked for while start-up showed a box (SIGTERM, say) only closed that box's loop: the
    // message loop has not started yet, so it would never hear of it.
    if (lupWinForm.ending()) return 0;

    // The message loop starts minimised, which raises the minimise notification once.
    QTimer::singleShot(0, &lupWinForm, [&] { runGuarded(boxes, [&] { lupWinForm.ApplicationEventsMinimize(); }); });
    if (options.upcoming)
        QTimer::singleShot(0, &lupWinForm, [&] { runGuarded(boxes, [&] { lupWinForm.openUpcomingOnRequest(); }); });
    return Application::exec();
}

} // namespace lup::shell
