// lup-send sync (see SyncCommand.h).
#include "SyncCommand.h"

#include "CardDavSource.h"
#include "DesktopSend.h"
#include "ListChanges.h"
#include "PersonRules.h"
#include "PrivateFile.h"
#include "Secrets.h"
#include "SendInput.h"
#include "SyncProfile.h"
#include "VCardSources.h"
#include "companion/ListText.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace lup::send {

namespace {

// Runs the sync subcommand: it reads the birthdays of each chosen profile from vCards or a CardDAV
// server, compares them with the list last sent, and sends the list when it changed or the desktop
// holds another one. runSync reads arguments and config and passes the profiles one by one to
// runProfile, which turns exceptions into a line and an exit status; syncProfile does the work.
// Between runs, files in the state folder keep the list last sent and the warnings told. The sent
// list is saved only once the desktop has applied it, so a failed run is made up for by the next.
constexpr qint64 kMaxConfigBytes = 1 << 20;

// Thrown where the exit status is already known. It does not derive from std::exception, so
// runProfile needs a handler of its own for it.
struct Failure {
    SyncExit code;
    QString message;
};

// Messages go to stderr; the result of --dry-run goes to stdout through print, so it can be piped
// by itself.
void say(const QString& profile, const QString& line) {
    std::fprintf(stderr, "lup-send: [%s] %s\n", profile.toLocal8Bit().constData(), line.toLocal8Bit().constData());
}

void print(const QString& line) {
    std::fprintf(stdout, "%s\n", line.toLocal8Bit().constData());
}

// Text from the network or a card is shown without control characters.
QString printable(QString text) {
    // Line breaks are control characters too, so the text stays one line. The format category
    // holds the marks that change writing direction, which could reorder what a terminal shows.
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) c = QLatin1Char('?');
    return text;
}

// isDir is false for a missing path as well, so that case goes to VCardFileSource.
std::unique_ptr<BirthdaySource> makeSource(const SyncProfile& p, const QString& statePath) {
    if (!p.isCardDav()) {
        if (QFileInfo(p.source).isDir()) return std::make_unique<VCardFolderSource>(p.source);
        return std::make_unique<VCardFileSource>(p.source);
    }
    CardDavConfig config;
    config.location = p.location();
    config.books = p.books;
    config.account.user = p.user;
    // A server without login (a user's own xandikos or radicale) needs neither user nor password.
    if (!p.user.isEmpty()) config.account.password = secretStore(p.password, p.keyringKey())->read();
    if (!p.fingerprint.isEmpty()) config.account.pinnedSha256 = parseFingerprint(p.fingerprint);
    config.statePath = statePath;
    return std::make_unique<CardDavSource>(config);
}

// The list last sent for a profile: to which desktop setting, and the fingerprint of its text, which
// the desktop states for the list it holds.
struct Sent {
    // The setting as the profile writes it, empty for discovery, not the address that was found.
    QString desktop;
    std::vector<Person> persons;
    // May be empty when the state file has none; holdsOurs then finds no match.
    QString sha256;
};

// A missing file and one that is not JSON both give nullopt, as on a first run: every person then
// counts as added and the list is sent again. A damaged state costs one more send, not a failed
// run.
std::optional<Sent> loadSent(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QJsonObject o = QJsonDocument::fromJson(file.read(qint64(64) << 20)).object();
    if (!o.contains("persons")) return std::nullopt;
    Sent sent{o.value("desktop").toString(), {}, o.value("sha256").toString()};
    for (const QJsonValue& v : o.value("persons").toArray()) {
        const QJsonArray a = v.toArray();
        // The positions are those saveSent writes: name, year, month, day. A position past the end
        // of a short array gives an empty string or 0.
        sent.persons.push_back({a.at(0).toString(), a.at(1).toInt(), a.at(2).toInt(), a.at(3).toInt()});
    }
    return sent;
}

// Written with writePrivateFile because it holds names and birthdays, and because a write cut
// short must leave the former state whole.
void saveSent(const QString& path, const Sent& sent) {
    QJsonArray persons;
    for (const Person& p : sent.persons)
        persons.append(QJsonArray{p.name, p.year, p.month, p.day});
    writePrivateFile(path, QJsonDocument(QJsonObject{{"desktop", sent.desktop}, {"persons", persons},
                                                     {"sha256", sent.sha256}})
                               .toJson());
}

// A warning about a card is told once, in the run that finds it (and on every --dry-run), so that a
// timer's runs do not repeat it: the warnings of the last run are kept beside the profile's state.
void reportWarnings(const QString& profile, const QStringList& warnings, const QString& path, bool dryRun) {
    QStringList told;
    // A dry run does not open the file, so told stays empty and every warning is shown.
    if (QFile file(path); !dryRun && file.open(QIODevice::ReadOnly)) {
        for (const QJsonValue& v : QJsonDocument::fromJson(file.read(qint64(4) << 20)).array())
            told << v.toString();
    }
    for (const QString& warning : warnings)
        if (!told.contains(warning)) say(profile, QStringLiteral("warning: ") + printable(warning));
    // Holds the warnings of this run alone, not a growing sum: one that goes away and later comes
    // back is told again. The dry run writes nothing, or the next real run would keep silent about
    // them.
    if (!dryRun && told != warnings) writePrivateFile(path, QJsonDocument(QJsonArray::fromStringList(warnings)).toJson());
}

// Whether the desktop's facts say that it holds the list last sent.
bool holdsOurs(const companion::DesktopFacts& facts, const std::optional<Sent>& last) {
    // False also when the desktop states no list or nothing was sent before, so false does not by
    // itself mean that it holds another list.
    return facts.list && last && !last->sha256.isEmpty() && facts.list->sha256 == last->sha256;
}

// Trimmed first, since a file usually ends in a line break, which isPairingCode would refuse. The
// message names the setting the code came from, not the code.
QString readPairingCode(const SyncProfile& p) {
    const QString code = secretStore(p.code, QStringLiteral("pairing-code:%1").arg(p.name))->read().trimmed();
    if (!isPairingCode(code))
        throw Failure{SyncBadUsage, QStringLiteral("the pairing code from %1 is not six digits").arg(p.code)};
    return code;
}

// One profile: read, compare, and send when something changed.
void syncProfile(const SyncProfile& p, bool dryRun) {
    // The common beginning of the profile's state files: for [home] they are home.carddav.json,
    // home.warnings.json and home.sent.json.
    const QString state = syncStateFolder() + QLatin1Char('/') + p.name;
    Persons persons = makeSource(p, state + QStringLiteral(".carddav.json"))->read();
    // The rules come before the warnings are told and the lists compared, so that both see the
    // persons as they will be sent and saved.
    applyPersonRules(persons, {QDate::currentDate(), p.distinctNames,
                               QStringLiteral("distinct-names = true in the profile tells them apart")});
    reportWarnings(p.name, persons.warnings, state + QStringLiteral(".warnings.json"), dryRun);

    const std::optional<Sent> last = loadSent(state + QStringLiteral(".sent.json"));
    const bool sameDesktop = last && last->desktop == p.desktop;
    // What was sent to another desktop setting says nothing about this one, so the comparison then
    // starts from an empty list and every person counts as added.
    const ListChanges changes = compareLists(sameDesktop ? last->persons : std::vector<Person>{}, persons.persons);
    const QString summary = changeSummary(persons.persons, changes);
    // Returns before a desktop is looked for and before saveSent, so a dry run works with the
    // desktop switched off and leaves the next real run its changes.
    if (dryRun) {
        for (const QString& line : changes.lines)
            print(printable(line));
        print(QStringLiteral("[%1] %2; nothing sent (--dry-run)").arg(p.name, summary));
        return;
    }
    // Stands after the dry run, which can thus still show that every person would be removed.
    if (persons.persons.empty())
        throw Failure{SyncBadUsage, QStringLiteral("no contact has a usable birthday; nothing sent (an empty list "
                                                   "would empty the desktop's list)")};

    DesktopAddress address;
    if (!p.desktop.isEmpty()) {
        const SendOptions host = parseSendOptions({QStringLiteral("--host"), p.desktop});
        address.host = host.host;
        address.port = host.port;
    }
    address.discoveryPort = p.discoveryPort;
    const FoundDesktop desktop = findDesktop(address, QStringLiteral("desktop = HOST:PORT in the profile"));
    // The birthdays are written the way the desktop says inside the channel (an announcement on the
    // network is not to be trusted); the code is asked only when the desktop does not know us yet.
    QString sentFingerprint;
    // Leaves the fingerprint of the text in sentFingerprint for saveSent below. It must be taken
    // from the very text that is sent, since later runs compare it with the one the desktop
    // states.
    const auto makeList = [&](const QString& desktopFormat) {
        DateFormat format;
        try {
            // The profile's format wins. It is parsed already, so the handler below concerns only
            // a format stated by the desktop.
            format = p.dateFormat ? *p.dateFormat : DateFormat::parse(desktopFormat);
        } catch (const UsageError&) {
            throw Failure{SyncBadUsage, QStringLiteral("the desktop uses the date format \"%1\", which lup-send "
                                                       "cannot write; set date-format in the profile")
                                            .arg(printable(desktopFormat))};
        }
        const QString text = companion::writeListText(toListEntries(persons.persons, format));
        sentFingerprint = companion::listFingerprint(text);
        return text.toUtf8();
    };
    // A SecretError is wrapped so that the user learns why a code is wanted at all; the Failure
    // for a code of the wrong form passes through as it is.
    const auto askCode = [&] {
        try {
            return readPairingCode(p);
        } catch (const SecretError& e) {
            throw Failure{SyncBadUsage, QStringLiteral("the desktop does not know this computer yet and needs its "
                                                       "pairing code once: %1")
                                            .arg(QString::fromUtf8(e.what()))};
        }
    };
    // Unchanged since the list last sent: sent again only when the desktop holds another list now.
    const bool unchanged = sameDesktop && !changes.any();
    // A changed list is always wanted. An unchanged one is wanted only when the desktop states its
    // list and that is not ours, which includes a desktop that now holds none. A desktop that does
    // not state its list cannot be compared, so an unchanged list is not sent to it.
    const auto wanted = [&](const companion::DesktopFacts& facts) {
        return !unchanged || (facts.statesList && !holdsOurs(facts, last));
    };
    const SentList sent = sendList(desktop.target, makeList, askCode,
                                   [&](const QString& line) { say(p.name, printable(line)); }, wanted);
    if (sent.newBond)
        say(p.name, QStringLiteral("paired with %1; later runs use the bond and need no code")
                        .arg(printable(sent.facts.name)));
    // No saveSent is needed here: the state file already holds these persons for this desktop.
    if (!sent.sent) {
        say(p.name, sent.facts.statesList
                        ? QStringLiteral("no change since the list last sent, which the desktop holds; nothing sent")
                        : QStringLiteral("no change since the list last sent; nothing sent"));
        return;
    }
    // Counted against what the desktop held: the list last sent, unless it says it held another one.
    QString what = QStringLiteral("sent ") + summary;
    // summary counts against the list last sent and would be wrong for a desktop that held
    // another, so only the total is told then. After a change of the desktop setting nullopt is
    // passed, so whatever list the desktop held is reported.
    if (const auto& held = sent.facts.list; held && !holdsOurs(sent.facts, sameDesktop ? last : std::nullopt)) {
        say(p.name, QStringLiteral("the desktop held %1 sent by %2 at %3%4")
                        .arg(personCount(held->persons), printable(held->by.left(100)), printable(held->at.left(40)),
                             last ? QStringLiteral(", not the list last sent") : QString()));
        what = QStringLiteral("sent %1 in place of them").arg(personCount(qsizetype(persons.persons.size())));
    }
    const companion::Reply& reply = sent.reply;
    // Thrown before saveSent, so the old state stays and the next run finds the same changes and
    // tries again.
    if (!reply.applied)
        throw Failure{SyncListRejected,
                      QStringLiteral("the desktop rejected the list: %1").arg(printable(reply.reason.left(200)))};
    // Saved before the check for unreadable birthdays, because the desktop did apply the list.
    // Otherwise a timer would see the same changes and send them again on each run.
    saveSent(state + QStringLiteral(".sent.json"), {p.desktop, persons.persons, sentFingerprint});
    if (reply.unreadableBirthdays)
        throw Failure{SyncAppliedUnreadable, QStringLiteral("%1; the desktop applied the list, but %2")
                                                 .arg(what, printable(reply.reason.left(200)))};
    say(p.name, reply.reason.isEmpty() ? QStringLiteral("%1; the desktop applied the list").arg(what)
                                       : QStringLiteral("%1; the desktop applied the list, with a note: %2")
                                             .arg(what, printable(reply.reason.left(200))));
}

// Without a default label a compiler can point out an enumerator that was left out; the last
// return is for a value outside the enumeration.
SyncExit exitFor(SourceError::Kind kind) {
    switch (kind) {
    case SourceError::Kind::Unreachable:
        return SyncNoServer;
    case SourceError::Kind::AuthRefused:
        return SyncLoginRefused;
    case SourceError::Kind::Untrusted:
        return SyncUntrustedServer;
    case SourceError::Kind::Invalid:
        return SyncBadAnswer;
    }
    return SyncBadAnswer;
}

// BondRefused and OldDesktop share the exit status of PairingRefused, so only the message tells
// the three apart.
SyncExit exitFor(companion::CompanionError::Kind kind) {
    switch (kind) {
    case companion::CompanionError::Kind::Unreachable:
        return SyncNoDesktop;
    case companion::CompanionError::Kind::PairingRefused:
        return SyncPairingRefused;
    case companion::CompanionError::Kind::Rejected:
        return SyncListRejected;
    case companion::CompanionError::Kind::BondRefused:
        return SyncPairingRefused;
    case companion::CompanionError::Kind::NotOurDesktop:
        return SyncNotOurDesktop;
    case companion::CompanionError::Kind::OldDesktop:
        return SyncPairingRefused;
    }
    return SyncNoDesktop;
}

// Runs one profile; every failure becomes one line and its exit status.
SyncExit runProfile(const SyncProfile& p, bool dryRun) {
    const auto fail = [&](SyncExit code, const QString& message) {
        say(p.name, printable(message));
        return code;
    };
    // The first handler that fits wins, so the kinds with an exit status of their own stand before
    // std::exception, which gives SyncBadUsage for the rest.
    try {
        syncProfile(p, dryRun);
        return SyncDone;
    } catch (const Failure& f) {
        return fail(f.code, f.message);
    } catch (const SourceError& e) {
        return fail(exitFor(e.kind()), QString::fromUtf8(e.what()));
    } catch (const companion::CompanionError& e) {
        return fail(exitFor(e.kind()), QString::fromUtf8(e.what()));
    } catch (const std::exception& e) { // UsageError, SecretError, a state file that cannot be written
        return fail(SyncBadUsage, QString::fromUtf8(e.what()));
    }
}

// One line from the terminal without echo, or from standard input.
QString readHiddenLine(const char* prompt) {
    termios saved{};
    // True only when the settings could be read, so echo is not turned off unless there is
    // something to restore.
    const bool terminal = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        std::fputs(prompt, stderr);
        // Only the echo goes; line editing stays, so backspace still works. TCSAFLUSH also drops
        // what was typed before the prompt.
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    QByteArray line;
    char c;
    // Read byte by byte, so that nothing after the line break is taken from a pipe. End of input,
    // a read error or 4096 bytes end the line too.
    while (line.size() < 4096 && ::read(STDIN_FILENO, &c, 1) == 1 && c != '\n')
        line += c;
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputs("\n", stderr);
    }
    // Input with "\r\n" line ends would otherwise put a "\r" at the end of the password.
    if (line.endsWith('\r')) line.chop(1);
    return QString::fromUtf8(line);
}

} // namespace

int runSync(const QStringList& arguments) {
    bool dryRun = false;
    bool storePassword = false;
    QString configPath = defaultSyncConfigPath();
    QStringList wanted;
    // Options and profile names may be mixed. --help returns at once, whatever follows it. A
    // --config with nothing after it fails its test and ends as an unknown option.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        if (arg == QLatin1String("--dry-run")) {
            dryRun = true;
        } else if (arg == QLatin1String("--store-password")) {
            storePassword = true;
        } else if (arg == QLatin1String("--config") && i + 1 < arguments.size()) {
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
        // readInput takes "-" as standard input, so --config - reads the profiles from a pipe. The
        // bound is 1 MiB.
        profiles = parseSyncConfig(readInput(configPath, kMaxConfigBytes), configPath);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "lup-send: sync: %s\n", e.what());
        return SyncBadUsage;
    }
    std::vector<SyncProfile> chosen;
    for (const QString& name : wanted) {
        // All names are looked up before the first profile runs, so a misspelt one stops the
        // command with nothing sent. A name given twice runs twice.
        const auto it = std::find_if(profiles.cbegin(), profiles.cend(), [&](const auto& p) { return p.name == name; });
        if (it == profiles.cend()) {
            std::fprintf(stderr, "lup-send: sync: %s has no profile [%s]\n", configPath.toLocal8Bit().constData(),
                         name.toLocal8Bit().constData());
            return SyncBadUsage;
        }
        chosen.push_back(*it);
    }
    if (wanted.isEmpty()) chosen = profiles;

    if (storePassword) {
        // chosen holds all profiles when none was named, so a config with a single CardDAV profile
        // passes without its name.
        if (chosen.size() != 1 || !chosen.front().isCardDav()) {
            std::fputs("lup-send: sync: --store-password needs the name of one CardDAV profile\n", stderr);
            return SyncBadUsage;
        }
        const SyncProfile& p = chosen.front();
        try {
            const QString password = readHiddenLine("CardDAV password: ");
            // Stops an empty line or an immediate Ctrl-D before it can replace a password stored
            // earlier.
            if (password.isEmpty()) throw SecretError("no password given; nothing stored");
            // The same setting and key that makeSource reads with; they must stay alike for a sync
            // to find the password.
            secretStore(p.password, p.keyringKey())->write(password);
        } catch (const std::exception& e) {
            say(p.name, QString::fromUtf8(e.what()));
            return SyncBadUsage;
        }
        say(p.name, QStringLiteral("password stored (%1)").arg(p.password));
        return SyncDone;
    }

    int status = SyncDone;
    for (const SyncProfile& p : chosen) {
        const SyncExit code = runProfile(p, dryRun);
        // A failed profile does not stop those after it. With the results 0, 2 and 10 the command
        // ends with 2.
        if (status == SyncDone) status = code; // the first failure tells
    }
    return status;
}

// The exit numbers are those of SyncExit, as exitFor and the Failure throws choose them; a change
// there must be made here too.
QString syncUsageText() {
    return QStringLiteral(
        "usage: lup-send sync [--dry-run] [--config FILE] [PROFILE...]\n"
        "       lup-send sync --store-password PROFILE\n"
        "Reads the birthdays of each profile (default: every profile) and sends the list to the desktop\n"
        "when it changed since the list last sent, or when the desktop holds another list now.\n"
        "  --dry-run           print what would change on the desktop (added, removed, changed); send nothing\n"
        "  --config FILE       the profiles (default: $XDG_CONFIG_HOME/lup-send/sync.conf)\n"
        "  --store-password    read the CardDAV password from the terminal or standard input and store it\n"
        "                      where the profile's password setting says (keyring or file:PATH)\n"
        "A profile, in sync.conf:\n"
        "  [nextcloud]\n"
        "  source = https://cloud.example.org/remote.php/dav   (or carddav:anna@example.org, or a .vcf file\n"
        "                                                       or folder)\n"
        "  user = anna                   (none for a server without login: then no password either)\n"
        "  password = keyring            (or file:PATH of mode 0600, or env:NAME)\n"
        "  books = Contacts              (CardDAV books by name; default: all, following the server's set)\n"
        "  fingerprint = sha256:AB:...   (pins a self-signed server certificate)\n"
        "  desktop = 192.168.1.20:47811  (default: the one desktop that answers discovery)\n"
        "  date-format = d.m.y           (default: the format the desktop states once paired)\n"
        "  distinct-names = true         (equal names get the birth year or a number added)\n"
        "  code = file:PATH              (the desktop's pairing code, needed once: later runs use the bond;\n"
        "                                 default env:LUP_PAIRING_CODE)\n"
        "Exit status: 0 sent or nothing changed, 1 bad usage, profile or password file, 2 desktop not found\n"
        "or unreachable, 3 desktop refused the pairing, 4 desktop rejected the list, 5 applied but the desktop\n"
        "cannot read some birthdays, 6 the peer could not prove our bond (nothing sent), 10 address book server\n"
        "unreachable, 11 server refused the login, 12 server certificate not trusted, 13 server answer unusable.\n");
}

} // namespace lup::send
