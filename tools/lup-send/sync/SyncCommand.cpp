// lup-send sync (see SyncCommand.h).
#include "SyncCommand.h"

#include "Secrets.h"
#include "SendInput.h"
#include "SyncProfile.h"
#include "SyncRun.h"

#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace lup::send {

namespace {

// 1 << 20 is 1048576 bytes (1 MiB), the limit handed to readInput for the profile file.
constexpr qint64 kMaxConfigBytes = 1 << 20;

// Unlike the function of this name in SyncRun.cpp, it does not wipe a progress line first. Its
// callers are in the --store-password branch, where no address book is read.
void say(const QString& profile, const QString& line) {
    std::fprintf(stderr, "lup-send: [%s] %s\n", profile.toLocal8Bit().constData(), line.toLocal8Bit().constData());
}

// One line from the terminal without echo, or from standard input.
QString readHiddenLine(const char* prompt) {
    // Holds the settings to put back after the read. They are filled in only when standard input
    // is a terminal, and a pipe or file takes neither the prompt nor the echo changes.
    termios saved{};
    const bool terminal = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        std::fputs(prompt, stderr);
        termios quiet = saved;
        // Only the echo is switched off. The terminal still hands over whole lines, so backspace
        // works while the password is typed.
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    QByteArray line;
    char c;
    // Reads byte by byte so that nothing after the newline is taken from standard input. The loop
    // also ends at end of input, on a read error, or once 4096 bytes are held, which cuts a longer
    // line there.
    while (line.size() < 4096 && ::read(STDIN_FILENO, &c, 1) == 1 && c != '\n')
        line += c;
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        // The user's Enter was not echoed, so the cursor still stands behind the prompt.
        std::fputs("\n", stderr);
    }
    // Input with CRLF line ends would otherwise leave a carriage return as the last character of
    // the password.
    if (line.endsWith('\r')) line.chop(1);
    return QString::fromUtf8(line);
}

} // namespace

// Settles the arguments, then the profile file, then the profile names, and returns at the first
// problem, so bad usage never leaves a run half done. After that it either stores one password or
// runs the groups one after another; the result is the exit status.
int runSync(const QStringList& arguments) {
    bool dryRun = false;
    bool storePassword = false;
    QString configPath = defaultSyncConfigPath();
    QStringList wanted;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        if (arg == QLatin1String("--dry-run")) {
            dryRun = true;
        } else if (arg == QLatin1String("--store-password")) {
            storePassword = true;
        } else if (arg == QLatin1String("--config") && i + 1 < arguments.size()) {
            // The ++i consumes the file name, so it is not taken for a profile. A --config at the
            // very end fails the length test and falls through to the unknown-option message.
            configPath = arguments.at(++i);
        } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            std::fputs(syncUsageText().toLocal8Bit().constData(), stdout);
            return SyncDone;
        } else if (arg.startsWith(QLatin1Char('-'))) {
            std::fprintf(stderr, "lup-send: sync: unknown option \"%s\" (see lup-send sync --help)\n",
                         arg.toLocal8Bit().constData());
            return SyncBadUsage;
        } else {
            wanted << arg;
        }
    }

    std::vector<SyncProfile> profiles;
    try {
        // The whole file is parsed before any name is looked up, so a mistake in one profile also
        // stops a run that names another.
        profiles = parseSyncConfig(readInput(configPath, kMaxConfigBytes), configPath);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "lup-send: sync: %s\n", e.what());
        return SyncBadUsage;
    }
    std::vector<SyncProfile> chosen;
    // A name given twice is pushed twice, which makes --store-password refuse it below. The sync
    // itself goes by wanted and not by this list.
    for (const QString& name : wanted) {
        const auto it = std::find_if(profiles.cbegin(), profiles.cend(), [&](const auto& p) { return p.name == name; });
        if (it == profiles.cend()) {
            std::fprintf(stderr, "lup-send: sync: %s has no profile [%s]\n", configPath.toLocal8Bit().constData(),
                         name.toLocal8Bit().constData());
            return SyncBadUsage;
        }
        chosen.push_back(*it);
    }
    // With no names given every profile counts, so --store-password can go without a name when the
    // file has a single profile.
    if (wanted.isEmpty()) chosen = profiles;

    if (storePassword) {
        // The size is tested first because front() on an empty vector is undefined.
        if (chosen.size() != 1 || !chosen.front().isCardDav()) {
            std::fputs("lup-send: sync: --store-password needs the name of one CardDAV profile\n", stderr);
            return SyncBadUsage;
        }
        const SyncProfile& p = chosen.front();
        try {
            const QString password = readHiddenLine("CardDAV password: ");
            // Thrown before the loop, so an empty line does not replace a stored password. The
            // handler below reports it like a failed write.
            if (password.isEmpty()) throw SecretError("no password given; nothing stored");
            // One password for the profile: kept under the key of each of its CardDAV sources.
            for (const QString& source : p.sources())
                if (SyncProfile::isCardDav(source)) secretStore(p.password, p.keyringKey(source))->write(password);
        } catch (const std::exception& e) {
            say(p.name, QString::fromUtf8(e.what()));
            // Any failure here ends with status 1, which the usage text gives for the password
            // file too.
            return SyncBadUsage;
        }
        say(p.name, QStringLiteral("password stored (%1)").arg(p.password));
        return SyncDone;
    }

    // The profiles that reach one desktop make one list: a profile named on the command line is read,
    // the others of its desktop add their persons of the last good run.
    int status = SyncDone;
    // Takes all profiles, not just the chosen ones. If a and b share a desktop and only a is
    // named, their group holds both but reads a alone; a group with no named profile is dropped.
    for (const SyncGroup& group : groupByDesktop(profiles, wanted)) {
        const SyncExit code = runGroup(group, dryRun);
        // Later groups still run after a failure, but no longer change the status: results 0, 10
        // and 2 give 10.
        if (status == SyncDone) status = code; // the first failure tells
    }
    return status;
}

// Repeats the option names from runSync and the numbers of SyncExit by hand, so a change to either
// has to be made here as well.
QString syncUsageText() {
    return QStringLiteral(
        "usage: lup-send sync [--dry-run] [--config FILE] [PROFILE...]\n"
        "       lup-send sync --store-password PROFILE\n"
        "Reads the birthdays of each profile (default: every profile); the profiles that name the same desktop\n"
        "make one list, sent when it changed since the list last sent or when the desktop holds another list\n"
        "now. A profile whose source fails (or that is not named) adds its persons of the last good run.\n"
        "  --dry-run           print what would change on the desktop (added, removed, changed); send nothing\n"
        "  --config FILE       the profiles (default: $XDG_CONFIG_HOME/lup-send/sync.conf)\n"
        "  --store-password    read the CardDAV password from the terminal or standard input and store it\n"
        "                      where the profile's password setting says (keyring or file:PATH)\n"
        "A profile, in sync.conf:\n"
        "  [nextcloud]\n"
        "  source = https://cloud.example.org/remote.php/dav   (or carddav:anna@example.org, or a .vcf file\n"
        "                                                       or folder, or several of them separated\n"
        "                                                       by commas; a folder's subfolders are read too)\n"
        "  user = anna                   (none for a server without login: then no password either)\n"
        "  password = keyring            (or file:PATH of mode 0600, or env:NAME)\n"
        "  books = Contacts              (CardDAV books by name; default: all, following the server's set)\n"
        "  fingerprint = sha256:AB:...   (pins a self-signed server certificate)\n"
        "  desktop = 192.168.1.20:47811  (default: the one desktop that answers discovery)\n"
        "  date-format = d.m.y           (default: the format the desktop states once paired)\n"
        "  distinct-names = true         (equal names get the birth year or a number added)\n"
        "  idle-timeout = 120            (seconds an answer may send nothing before the server counts as\n"
        "                                 unreachable, status 10)\n"
        "  answer-timeout = 600          (seconds one answer may take from request to last byte, however\n"
        "                                 slowly it comes; then status 10)\n"
        "  code = file:PATH              (the desktop's pairing code, needed once: later runs use the bond;\n"
        "                                 default env:LUP_PAIRING_CODE)\n"
        "Exit status: 0 sent or nothing changed, 1 bad usage, profile or password file, 2 desktop not found\n"
        "or unreachable, 3 desktop refused the pairing, 4 desktop rejected the list, 5 applied but the desktop\n"
        "cannot read some birthdays, 6 the peer could not prove our bond (nothing sent), 7 paired, but the list\n"
        "could not be sent whole or no reply came in time, 10 address book server\n"
        "unreachable (a proxy's 502/503/504 too), 11 server refused the login, 12 server not trusted\n"
        "(its certificate, or a redirect to another server than the source names), 13 server answer\n"
        "unusable (a server error too), 14 another run of the profile, or of a profile sending to the same\n"
        "desktop, is still going (nothing done).\n"
        "A card the server cannot serve is skipped with a warning naming it, and asked again next run.\n"
        "On a terminal, reading a large book shows its progress on one line of standard error.\n");
}

} // namespace lup::send
