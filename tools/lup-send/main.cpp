// lup-send, the reference companion: finds a lupWin desktop (or takes host:port), pairs with the
// code and sends a birthday list read from a file or standard input, as text or as a byte stream.
#include "DesktopSend.h"
#include "ListCheck.h"
#include "OwnerOnlyFile.h"
#include "SendInput.h"
#include "SendOptions.h"
#include "companion/link/ShownText.h"
#include "sync/SyncCommand.h"
#include "sources/VCard.h"
#include "sources/VCardSources.h"
#include "companion/client/Client.h"
#include "companion/client/Delivery.h"
#include "companion/link/ListText.h"

#include <QCoreApplication>
#include <QDate>
#include <QFileInfo>
#include <QHostInfo>
#include <QStringDecoder>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

using namespace lup;
using namespace lup::send;

namespace {

enum Exit {
    Applied = 0,
    BadUsage = 1,
    NoDesktop = 2,
    PairingRefused = 3,
    ListRejected = 4,
    AppliedUnreadable = 5, // applied, but the desktop cannot read some birthdays
    NotOurDesktop = 6,     // the peer could not prove our bond: not the desktop we paired with
    Unanswered = 7,        // paired, but the list could not be sent whole or no reply came in time
};

// Thrown to end the program with one line on stderr.
struct Stop {
    Exit code;
    QString message;
};

void say(const QString& line) {
    std::fprintf(stderr, "lup-send: %s\n", line.toLocal8Bit().constData());
}

// Text that came from the network is shown without control characters, so it cannot steer the terminal.
QString printable(const QString& text) {
    return companion::withoutControlCharacters(text).left(200);
}

// The code from the terminal, not echoed; the list may be coming on standard input.
QString promptForCode() {
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        throw companion::CodeUnavailable("no pairing code: give --code-file FILE (mode 0600), set LUP_PAIRING_CODE or run on a terminal");
    const char prompt[] = "Pairing code: ";
    (void)!::write(fd, prompt, sizeof prompt - 1);
    termios saved{};
    const bool isTerminal = ::tcgetattr(fd, &saved) == 0;
    if (isTerminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    QByteArray line;
    char c;
    while (line.size() < 64 && ::read(fd, &c, 1) == 1 && c != '\n')
        line += c;
    if (isTerminal) ::tcsetattr(fd, TCSAFLUSH, &saved);
    (void)!::write(fd, "\n", 1);
    ::close(fd);
    return QString::fromLatin1(line.trimmed());
}

QString pairingCode(const SendOptions& options) {
    if (options.code) return *options.code;
    if (!options.codeFile.isEmpty()) {
        QString code;
        try {
            code = QString::fromLatin1(readSecretFile(options.codeFile, 64)).trimmed();
        } catch (const std::runtime_error& e) {
            throw Stop{BadUsage, QString::fromUtf8(e.what())};
        }
        if (!isPairingCode(code)) throw Stop{BadUsage, QStringLiteral("%1 does not hold six digits").arg(options.codeFile)};
        return code;
    }
    const QString fromEnv = qEnvironmentVariable("LUP_PAIRING_CODE");
    const QString code = fromEnv.isEmpty() ? promptForCode() : fromEnv;
    if (!isPairingCode(code))
        throw Stop{BadUsage, fromEnv.isEmpty() ? QStringLiteral("the pairing code must be six digits")
                                               : QStringLiteral("LUP_PAIRING_CODE must be six digits")};
    return code;
}

int run(const QStringList& arguments) {
    if (!arguments.isEmpty() && arguments.first() == QLatin1String("sync")) return runSync(arguments.mid(1));
    SendOptions options;
    try {
        options = parseSendOptions(arguments);
    } catch (const UsageError& e) {
        throw Stop{BadUsage, QString::fromUtf8(e.what()) + QStringLiteral(" (see lup-send --help)")};
    }
    if (options.help) {
        std::fputs(usageText().toLocal8Bit().constData(), stdout);
        return Applied;
    }

    QByteArray data;
    QString text;
    Persons persons;
    const bool vcardFolder = options.vcard && QFileInfo(options.input).isDir();
    // Everything about the input is settled here, before any packet leaves: a list that names nobody,
    // or that is not a birthday list at all, would replace the desktop's list with nothing.
    try {
        if (options.input == QLatin1String("-") && !options.forget && !options.empty && ::isatty(STDIN_FILENO))
            say(QStringLiteral("reading the list from the terminal; end it with Ctrl-D on a line of its own "
                               "(lup-send --help shows the other ways)"));
        if (!vcardFolder && !options.forget && !options.empty)
            data = withoutTrailingLineBreak(readInput(options.input));
        if (!options.vcard && !options.forget) {
            QStringDecoder decoder(QStringDecoder::Utf8,
                                   QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
            text = decoder.decode(data);
            if (decoder.hasError() && !options.stream)
                throw UsageError("the list is not valid UTF-8 (--stream sends the bytes as they are)");
            // A stream that is not UTF-8 is checked for its shape all the same; the desktop judges its bytes.
            if (checkListText(text) == 0 && !options.empty)
                throw UsageError(data.trimmed().isEmpty()
                                     ? "the input holds no birthday; nothing sent (--empty empties the desktop's list "
                                       "on purpose)"
                                     : "the input names nobody; nothing sent (--empty empties the desktop's list on "
                                       "purpose)");
        }
        if (options.vcard) {
            persons = vcardFolder ? VCardFolderSource(options.input).read() : readVCards(data);
            applyPersonRules(persons, {QDate::currentDate(), options.distinctNames,
                                       QStringLiteral("--distinct-names tells them apart")});
            for (const QString& warning : persons.warnings)
                say(QStringLiteral("warning: ") + warning);
            if (persons.persons.empty())
                throw UsageError("no entry of the vCard file has a usable birthday; nothing sent (an empty list "
                                 "would empty the desktop's list)");
        }
    } catch (const UsageError& e) {
        throw Stop{BadUsage, QString::fromUtf8(e.what())};
    }

    // Where to send: the given host:port, or the one desktop that answers discovery.
    const FoundDesktop found = findDesktop({options.host, options.port, options.discoveryPort},
                                           QStringLiteral("--host HOST:PORT"));
    if (!found.answered.isEmpty()) say(QStringLiteral("using the desktop at %1").arg(found.answered));
    const companion::DeliveryTarget& target = found.target;
    companion::CompanionBondStore bonds(companion::CompanionBondStore::defaultFolder());

    if (options.forget) {
        auto bond = bonds.forDesktop(target.announcedDesktopId);
        if (!bond) bond = bonds.forAddress(target.host, target.port);
        if (!bond)
            throw Stop{BadUsage,
                       QStringLiteral("no bond with the desktop at %1:%2").arg(printable(target.host)).arg(target.port)};
        bonds.forget(bond->desktopId);
        say(QStringLiteral("forgot the bond with %1 (%2:%3)")
                .arg(printable(bond->desktopName), printable(target.host))
                .arg(target.port));
        return Applied;
    }

    companion::DeliveryRequest request;
    request.askCode = [&] { return pairingCode(options); };
    request.stream = options.stream;
    // A code on the command line is for scripts that pair every time: no bond is made for them.
    request.makeBond = !options.code;
    request.companionName = QStringLiteral("lup-send on %1@%2")
                                .arg(qEnvironmentVariable("USER", QStringLiteral("someone")), QHostInfo::localHostName());
    request.note = [](const QString& line) { say(printable(line)); };
    request.makeList = [&](const companion::DesktopFacts& facts) -> QByteArray {
        if (!options.vcard) return options.stream ? data : text.toUtf8();
        // Birthdays are written the way the desktop said inside the channel; the announcement's
        // format is not trusted (anyone on the network can send one).
        DateFormat format;
        if (options.dateFormat) {
            format = *options.dateFormat;
        } else {
            try {
                format = DateFormat::parse(facts.dateFormat);
            } catch (const UsageError&) {
                throw Stop{BadUsage, QStringLiteral("the desktop uses the date format \"%1\", which lup-send cannot "
                                                    "write; give --date-format")
                                         .arg(printable(facts.dateFormat))};
            }
        }
        return companion::writeListText(toListEntries(persons.persons, format)).toUtf8();
    };
    const companion::DeliveryResult result = companion::deliverList(target, bonds, request);
    if (result.newBond)
        say(QStringLiteral("paired with %1; later sends use the bond and need no code")
                .arg(printable(result.facts.name)));
    const companion::Reply& reply = result.reply;
    if (!reply.applied)
        throw Stop{ListRejected, QStringLiteral("the desktop rejected the list: %1").arg(printable(reply.reason))};
    if (reply.unreadableBirthdays)
        throw Stop{AppliedUnreadable,
                   QStringLiteral("the desktop applied the list, but %1").arg(printable(reply.reason))};
    if (options.empty && reply.reason.isEmpty()) {
        say(QStringLiteral("the desktop emptied its list"));
        return Applied;
    }
    say(reply.reason.isEmpty()
            ? QStringLiteral("the desktop applied the list")
            : QStringLiteral("the desktop applied the list, with a note: %1").arg(printable(reply.reason)));
    return Applied;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    try {
        return run(arguments);
    } catch (const Stop& stop) {
        say(stop.message);
        return stop.code;
    } catch (const companion::CompanionError& e) {
        say(printable(QString::fromUtf8(e.what())));
        switch (e.kind()) {
        case companion::CompanionError::Kind::Unreachable:
            return NoDesktop;
        case companion::CompanionError::Kind::PairingRefused:
            return PairingRefused;
        case companion::CompanionError::Kind::Rejected:
            return ListRejected;
        case companion::CompanionError::Kind::NotOurDesktop:
            return NotOurDesktop;
        case companion::CompanionError::Kind::Unanswered:
            return Unanswered;
        case companion::CompanionError::Kind::BondRefused:
        case companion::CompanionError::Kind::OldDesktop:
            return PairingRefused;
        }
        return NoDesktop;
    } catch (const std::exception& e) {
        say(QString::fromUtf8(e.what()));
        return BadUsage;
    }
}
