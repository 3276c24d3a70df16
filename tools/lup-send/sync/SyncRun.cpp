// One run of lup-send sync for the profiles of one desktop (see SyncRun.h).
#include "SyncRun.h"

#include "sources/CardDavSource.h"
#include "DesktopSend.h"
#include "ListChanges.h"
#include "ProfileLock.h"
#include "ReadProgress.h"
#include "sources/PersonRules.h"
#include "Secrets.h"
#include "companion/link/ShownText.h"
#include "SyncState.h"
#include "sources/VCardSources.h"
#include "companion/link/ListText.h"

#include <QCryptographicHash>
#include <QDate>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>

namespace lup::send {

namespace {

constexpr int kLockWaitMs = 5'000; // a run that is about to end; a longer one is left to finish alone

struct Failure {
    SyncExit code;
    QString message;
};

void say(const QString& label, const QString& line) {
    ReadProgress::clear();
    std::fprintf(stderr, "lup-send: [%s] %s\n", label.toLocal8Bit().constData(), line.toLocal8Bit().constData());
}

void print(const QString& line) {
    std::fprintf(stdout, "%s\n", line.toLocal8Bit().constData());
}

// Text from the network or a card is shown without control characters.
QString printable(const QString& text) {
    return companion::withoutControlCharacters(text);
}

QString stateOf(const QString& fileName) {
    return syncStateFolder() + QLatin1Char('/') + fileName;
}

std::unique_ptr<BirthdaySource> makeSource(const SyncProfile& p, const QString& source, const QString& statePath,
                                           ReadProgress& progress) {
    if (!SyncProfile::isCardDav(source)) {
        if (QFileInfo(source).isDir()) return std::make_unique<VCardFolderSource>(source);
        return std::make_unique<VCardFileSource>(source);
    }
    CardDavConfig config;
    config.location = SyncProfile::location(source);
    config.books = p.books;
    config.account.user = p.user;
    // A server without login (a user's own xandikos or radicale) needs neither user nor password.
    if (!p.user.isEmpty()) config.account.password = secretStore(p.password, p.keyringKey(source))->read();
    if (!p.fingerprint.isEmpty()) config.account.pinnedSha256 = parseFingerprint(p.fingerprint);
    config.statePath = statePath;
    config.timeouts = {p.idleTimeoutS * 1000, p.answerTimeoutS * 1000};
    config.progress = [&progress](const QString& book, qsizetype cards, bool done) {
        progress.cards(book, cards, done);
    };
    return std::make_unique<CardDavSource>(config);
}

// Every source of a profile; a CardDAV source keeps its state in a file of its own (with one source,
// the profile's).
Persons readSources(const SyncProfile& p) {
    const QStringList sources = p.sources();
    Persons all;
    for (const QString& source : sources) {
        const QString tag =
            sources.size() == 1
                ? QString()
                : QLatin1Char('.') + QString::fromLatin1(
                                         QCryptographicHash::hash(source.toUtf8(), QCryptographicHash::Sha256).toHex().left(12));
        ReadProgress progress(p.name);
        all.append(makeSource(p, source, stateOf(p.name + tag + QStringLiteral(".carddav.json")), progress)->read());
    }
    return all;
}

// A warning is told once, in the run that finds it (and on every --dry-run), so that a timer's runs do
// not repeat it: the warnings of the last run are kept.
void reportWarnings(const QString& label, const QStringList& warnings, const QString& path, bool dryRun) {
    const QStringList told = dryRun ? QStringList() : loadLines(path);
    for (const QString& warning : warnings)
        if (!told.contains(warning)) say(label, QStringLiteral("warning: ") + printable(warning));
    if (!dryRun && told != warnings) saveLines(path, warnings);
}

// Whether the desktop's facts say that it holds the list last sent.
bool holdsOurs(const companion::DesktopFacts& facts, const std::optional<Sent>& last) {
    return facts.list && last && !last->sha256.isEmpty() && facts.list->sha256 == last->sha256;
}

QString readPairingCode(const SyncProfile& p) {
    const QString code = secretStore(p.code, QStringLiteral("pairing-code:%1").arg(p.name))->read().trimmed();
    if (!isPairingCode(code))
        throw Failure{SyncBadUsage, QStringLiteral("the pairing code from %1 is not six digits").arg(p.code)};
    return code;
}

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

SyncExit exitFor(companion::CompanionError::Kind kind) {
    switch (kind) {
    case companion::CompanionError::Kind::Unreachable:
        return SyncNoDesktop;
    case companion::CompanionError::Kind::PairingRefused:
    case companion::CompanionError::Kind::BondRefused:
    case companion::CompanionError::Kind::OldDesktop:
        return SyncPairingRefused;
    case companion::CompanionError::Kind::Rejected:
        return SyncListRejected;
    case companion::CompanionError::Kind::NotOurDesktop:
        return SyncNotOurDesktop;
    case companion::CompanionError::Kind::Unanswered:
        return SyncUnanswered;
    }
    return SyncNoDesktop;
}

// The exit status and the line of the exception being handled.
std::pair<SyncExit, QString> failureOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(std::move(error));
    } catch (const Failure& f) {
        return {f.code, f.message};
    } catch (const ProfileBusy& e) {
        return {SyncBusy, QString::fromUtf8(e.what())};
    } catch (const SourceError& e) {
        return {exitFor(e.kind()), QString::fromUtf8(e.what())};
    } catch (const companion::CompanionError& e) {
        return {exitFor(e.kind()), QString::fromUtf8(e.what())};
    } catch (const std::exception& e) { // UsageError, SecretError, a state file that cannot be written
        return {SyncBadUsage, QString::fromUtf8(e.what())};
    }
}

// One profile's persons for the list: read now, or those of its last good run when its source fails
// or it is not read in this run (then `fresh` is false).
struct ProfilePersons {
    std::vector<Person> persons;
    bool fresh = false;
};

QString keptInTheList(const std::vector<Person>& kept) {
    return QStringLiteral("%1 of the last good run %2 in the list")
        .arg(personCount(qsizetype(kept.size())), kept.size() == 1 ? QStringLiteral("stays") : QStringLiteral("stay"));
}

ProfilePersons profilePersons(const SyncProfile& p, bool readNow, bool several, bool dryRun, SyncExit& status) {
    const QString keptPath = stateOf(p.name + QStringLiteral(".persons.json"));
    if (readNow) {
        try {
            Persons persons = readSources(p);
            dropImpossibleYears(persons, QDate::currentDate());
            reportWarnings(p.name, persons.warnings, stateOf(p.name + QStringLiteral(".warnings.json")), dryRun);
            if (!dryRun) savePersons(keptPath, persons.persons);
            return {std::move(persons.persons), true};
        } catch (...) {
            const auto [code, message] = failureOf(std::current_exception());
            if (status == SyncDone) status = code;
            const std::optional<std::vector<Person>> kept = several ? loadPersons(keptPath) : std::nullopt;
            QString line = printable(message);
            if (kept) line += QStringLiteral("; its ") + keptInTheList(*kept);
            else if (several)
                line += QStringLiteral("; none of its persons are in the list (no earlier good run)");
            say(p.name, line);
            return {kept.value_or(std::vector<Person>{}), false};
        }
    }
    const std::optional<std::vector<Person>> kept = loadPersons(keptPath);
    if (kept) say(p.name, QStringLiteral("not read in this run; its ") + keptInTheList(*kept));
    return {kept.value_or(std::vector<Person>{}), false};
}

QString labelOf(const SyncGroup& g) {
    QStringList names;
    for (const SyncProfile& p : g.profiles)
        names << p.name;
    return names.join(QLatin1Char('+'));
}

// The group's list: read, compare, and send when it changed or the desktop holds another one.
void syncGroup(const SyncGroup& g, bool dryRun, SyncExit& status) {
    const SyncProfile& first = g.profiles.front();
    const QString label = labelOf(g);
    const QString sentName = sentFileName(first.desktop, first.discoveryPort);
    // What one run sends is this run's alone: the desktop's merged list (its sent and warnings files)
    // and the state files of each of its profiles. Always the desktop's lock first, then the profiles'
    // in file order.
    const ProfileLock desktopLock(stateOf(QString(sentName).replace(QLatin1String(".sent.json"), QLatin1String(".lock"))),
                                  kLockWaitMs,
                                  g.profiles.size() == 1 ? QStringLiteral("this profile")
                                                         : QStringLiteral("the profiles of this desktop's list"));
    std::vector<std::unique_ptr<ProfileLock>> profileLocks;
    for (const SyncProfile& p : g.profiles)
        profileLocks.push_back(std::make_unique<ProfileLock>(stateOf(p.name + QStringLiteral(".lock")), kLockWaitMs));
    // Settings of the list as a whole: one date format, names told apart when any profile asks.
    std::optional<DateFormat> dateFormat;
    bool distinct = false;
    for (const SyncProfile& p : g.profiles) {
        distinct = distinct || p.distinctNames;
        if (!p.dateFormat) continue;
        if (dateFormat && dateFormat->format(2001, 2, 3) != p.dateFormat->format(2001, 2, 3))
            throw Failure{SyncBadUsage, QStringLiteral("the profiles %1 send to the same desktop with different "
                                                       "date-format settings; give them one")
                                            .arg(label)};
        dateFormat = p.dateFormat;
    }

    Persons all;
    bool fresh = false;
    for (const SyncProfile& p : g.profiles) {
        ProfilePersons some = profilePersons(p, g.read.contains(p.name), g.profiles.size() > 1, dryRun, status);
        fresh = fresh || some.fresh;
        all.persons.insert(all.persons.end(), some.persons.begin(), some.persons.end());
    }
    if (!fresh) return; // nothing read: nothing new to send
    handleSameNames(all, distinct, QStringLiteral("distinct-names = true in the profile tells them apart"));
    reportWarnings(label, all.warnings, stateOf(QString(sentName).replace(QLatin1String(".sent."), QLatin1String(".warnings."))),
                   dryRun);

    const QString sentPath = stateOf(sentName);
    std::optional<Sent> last = loadSent(sentPath);
    if (!last && g.profiles.size() == 1) last = loadSent(stateOf(first.name + QStringLiteral(".sent.json")));
    const bool sameDesktop = last && last->desktop == first.desktop;
    const ListChanges changes = compareLists(sameDesktop ? last->persons : std::vector<Person>{}, all.persons);
    const QString summary = changeSummary(all.persons, changes);
    if (dryRun) {
        for (const QString& line : changes.lines)
            print(printable(line));
        print(QStringLiteral("[%1] %2; nothing sent (--dry-run)").arg(label, summary));
        return;
    }
    if (all.persons.empty())
        throw Failure{SyncBadUsage, QStringLiteral("no contact has a usable birthday; nothing sent (an empty list "
                                                   "would empty the desktop's list)")};

    DesktopAddress address;
    if (!first.desktop.isEmpty()) {
        const SendOptions host = parseSendOptions({QStringLiteral("--host"), first.desktop});
        address.host = host.host;
        address.port = host.port;
    }
    address.discoveryPort = first.discoveryPort;
    const FoundDesktop desktop = findDesktop(address, QStringLiteral("desktop = HOST:PORT in the profile"));
    // The birthdays are written the way the desktop says inside the channel (an announcement on the
    // network is not to be trusted); the code is asked only when the desktop does not know us yet.
    QString sentFingerprint;
    const auto makeList = [&](const QString& desktopFormat) {
        DateFormat format;
        try {
            format = dateFormat ? *dateFormat : DateFormat::parse(desktopFormat);
        } catch (const UsageError&) {
            throw Failure{SyncBadUsage, QStringLiteral("the desktop uses the date format \"%1\", which lup-send "
                                                       "cannot write; set date-format in the profile")
                                            .arg(printable(desktopFormat))};
        }
        const QString text = companion::writeListText(toListEntries(all.persons, format));
        sentFingerprint = companion::listFingerprint(text);
        return text.toUtf8();
    };
    const auto askCode = [&] {
        try {
            return readPairingCode(first);
        } catch (const SecretError& e) {
            throw Failure{SyncBadUsage, QStringLiteral("the desktop does not know this computer yet and needs its "
                                                       "pairing code once: %1")
                                            .arg(QString::fromUtf8(e.what()))};
        }
    };
    // Unchanged since the list last sent: sent again only when the desktop holds another list now.
    const bool unchanged = sameDesktop && !changes.any();
    const auto wanted = [&](const companion::DesktopFacts& facts) {
        return !unchanged || (facts.statesList && !holdsOurs(facts, last));
    };
    const SentList sent = sendList(desktop.target, makeList, askCode,
                                   [&](const QString& line) { say(label, printable(line)); }, wanted);
    if (sent.newBond)
        say(label, QStringLiteral("paired with %1; later runs use the bond and need no code")
                        .arg(printable(sent.facts.name)));
    if (!sent.sent) {
        say(label, sent.facts.statesList
                        ? QStringLiteral("no change since the list last sent, which the desktop holds; nothing sent")
                        : QStringLiteral("no change since the list last sent; nothing sent"));
        return;
    }
    // Counted against what the desktop held: the list last sent, unless it says it held another one.
    QString what = QStringLiteral("sent ") + summary;
    if (const auto& held = sent.facts.list; held && !holdsOurs(sent.facts, sameDesktop ? last : std::nullopt)) {
        say(label, QStringLiteral("the desktop held %1 sent by %2 at %3%4")
                        .arg(personCount(held->persons), printable(held->by.left(100)), printable(held->at.left(40)),
                             last ? QStringLiteral(", not the list last sent") : QString()));
        what = QStringLiteral("sent %1 in place of them").arg(personCount(qsizetype(all.persons.size())));
    }
    const companion::Reply& reply = sent.reply;
    if (!reply.applied)
        throw Failure{SyncListRejected,
                      QStringLiteral("the desktop rejected the list: %1").arg(printable(reply.reason.left(200)))};
    saveSent(sentPath, {first.desktop, all.persons, sentFingerprint});
    if (reply.unreadableBirthdays)
        throw Failure{SyncAppliedUnreadable, QStringLiteral("%1; the desktop applied the list, but %2")
                                                 .arg(what, printable(reply.reason.left(200)))};
    say(label, reply.reason.isEmpty() ? QStringLiteral("%1; the desktop applied the list").arg(what)
                                       : QStringLiteral("%1; the desktop applied the list, with a note: %2")
                                             .arg(what, printable(reply.reason.left(200))));
}

} // namespace

std::vector<SyncGroup> groupByDesktop(const std::vector<SyncProfile>& profiles, const QStringList& chosen) {
    std::vector<SyncGroup> groups;
    for (const SyncProfile& p : profiles) {
        auto it = std::find_if(groups.begin(), groups.end(), [&](const SyncGroup& g) {
            return g.profiles.front().desktop == p.desktop && g.profiles.front().discoveryPort == p.discoveryPort;
        });
        if (it == groups.end()) it = groups.insert(groups.end(), SyncGroup{});
        it->profiles.push_back(p);
        if (chosen.isEmpty() || chosen.contains(p.name)) it->read << p.name;
    }
    std::erase_if(groups, [](const SyncGroup& g) { return g.read.isEmpty(); });
    return groups;
}

SyncExit runGroup(const SyncGroup& group, bool dryRun) {
    SyncExit status = SyncDone;
    try {
        syncGroup(group, dryRun, status);
    } catch (...) {
        const auto [code, message] = failureOf(std::current_exception());
        say(labelOf(group), printable(message));
        if (status == SyncDone) status = code;
    }
    return status;
}

} // namespace lup::send
