// Command line of lup-send.
#include "SendOptions.h"

namespace lup::send {

namespace {

// Turns the argument list into a SendOptions in one pass and throws UsageError for what it cannot
// accept. An argument is the input, the end marker or an option, whose value stands after its "="
// or in the next argument. Hosts and ports are taken apart and checked on the way, by parseHost
// and parsePort. Rules between options are checked after the loop, so they hold in whatever order
// the options come.
[[noreturn]] void usage(const QString& message) {
    throw UsageError(message.toStdString());
}

// Length and digits are tested before toUInt, which would also take a sign. Five digits reach
// 99999 at most, so nothing overflows and the range check is left with 0 and 65536 to 99999.
// Leading zeros pass: 00080 is port 80.
quint16 parsePort(const QString& text, const QString& what) {
    bool ok = !text.isEmpty() && text.size() <= 5;
    for (QChar c : text)
        ok = ok && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    const uint value = ok ? text.toUInt(&ok) : 0;
    if (!ok || value < 1 || value > 65535)
        usage(QStringLiteral("%1 must be a port from 1 to 65535, not \"%2\"").arg(what, text));
    return quint16(value);
}

// HOST, HOST:PORT, [V6]:PORT or [V6].
void parseHost(const QString& text, SendOptions& options) {
    if (text.isEmpty()) usage(QStringLiteral("--host needs a host name or address"));
    QString host = text;
    QString port;
    // In brackets the colons belong to the address, and only what follows "]" can be a port. For
    // [::1]:47811 close is 4, so the host is the three characters ::1 and rest is :47811; [::1]
    // alone leaves the port unset.
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        if (close < 0) usage(QStringLiteral("--host: missing \"]\" in \"%1\"").arg(text));
        host = text.mid(1, close - 1);
        const QString rest = text.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':')))
                usage(QStringLiteral("--host: unexpected text after \"]\" in \"%1\"").arg(text));
            port = rest.mid(1);
            options.port = parsePort(port, QStringLiteral("the port of --host"));
        }
    } else if (text.count(QLatin1Char(':')) == 1) {
        // Exactly one colon means HOST:PORT. A text with more, such as fe80::1, is a bare V6
        // address and stays whole as the host. "nas:" comes here with an empty port, which
        // parsePort refuses.
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        host = text.left(colon);
        options.port = parsePort(text.mid(colon + 1), QStringLiteral("the port of --host"));
    }
    // The text was not empty, but its host part can be, as in "[]" or ":47811".
    if (host.isEmpty()) usage(QStringLiteral("--host needs a host name or address"));
    options.host = host;
}

} // namespace

// Compared with ASCII characters, since QChar::isDigit would also pass the digits of other
// scripts. Nothing is trimmed, so a code read from a file must lose its line break before it comes
// here.
bool isPairingCode(const QString& code) {
    if (code.size() != 6) return false;
    for (QChar c : code)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

SendOptions parseSendOptions(const QStringList& arguments) {
    SendOptions options;
    bool inputGiven = false;
    bool optionsEnded = false;
    // Walked by index, because value() below moves i past an argument it takes.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString arg = arguments.at(i);
        // A lone "-" is an input, and after "--" so is a name such as -list.txt. A second input is
        // refused rather than put in place of the first.
        if (optionsEnded || arg == QLatin1String("-") || !arg.startsWith(QLatin1Char('-'))) {
            if (inputGiven) usage(QStringLiteral("only one input file may be given"));
            options.input = arg;
            inputGiven = true;
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // --name=value and --name value alike.
        std::optional<QString> inlineValue;
        // Only long options are split, and at the first "=": --code-file=a=b has the value a=b.
        // "--host=" has an empty value, which is not the same as none, so the next argument is
        // left alone.
        if (const qsizetype eq = arg.indexOf(QLatin1Char('=')); arg.startsWith(QLatin1String("--")) && eq > 0) {
            inlineValue = arg.mid(eq + 1);
            arg = arg.left(eq);
        }
        // To be called once per option, since without an inline value each call takes another
        // argument. That argument is taken as it is, even with a dash in front: --code-file
        // --stream names a file "--stream".
        const auto value = [&]() -> QString {
            if (inlineValue) return *inlineValue;
            if (i + 1 >= arguments.size()) usage(QStringLiteral("%1 needs a value").arg(arg));
            return arguments.at(++i);
        };
        // Without this, --stream=no would silently turn the stream on.
        const auto noValue = [&] {
            if (inlineValue) usage(QStringLiteral("%1 takes no value").arg(arg));
        };
        if (arg == QLatin1String("--host")) {
            parseHost(value(), options);
        } else if (arg == QLatin1String("--code")) {
            options.code = value();
        } else if (arg == QLatin1String("--stream")) {
            noValue();
            options.stream = true;
        } else if (arg == QLatin1String("--vcard")) {
            noValue();
            options.vcard = true;
        } else if (arg == QLatin1String("--distinct-names")) {
            noValue();
            options.distinctNames = true;
        } else if (arg == QLatin1String("--date-format")) {
            options.dateFormat = DateFormat::parse(value());
        } else if (arg == QLatin1String("--discovery-port")) {
            options.discoveryPort = parsePort(value(), QStringLiteral("--discovery-port"));
        } else if (arg == QLatin1String("--code-file")) {
            options.codeFile = value();
        } else if (arg == QLatin1String("--forget")) {
            noValue();
            options.forget = true;
        } else if (arg == QLatin1String("--empty")) {
            noValue();
            options.empty = true;
        } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            noValue();
            // Only noted: parsing goes on, so a mistake later in the line still throws.
            options.help = true;
        } else {
            usage(QStringLiteral("unknown option \"%1\"").arg(arg));
        }
    }
    // inputGiven is tested and not the input itself, which is "-" by default; a "-" given with
    // --empty is refused too.
    if (options.empty && (inputGiven || options.vcard || options.forget))
        usage(QStringLiteral("--empty sends an empty list: give it no list, --vcard or --forget"));
    // The code is never echoed back, not even in an error.
    if (options.code && !isPairingCode(*options.code))
        usage(QStringLiteral("--code must be the six digits the desktop's settings window shows"));
    return options;
}

// The numbers are written out here: 47810 repeats SendOptions::discoveryPort and 16 MiB repeats
// kMaxInputBytes, so they must change together.
QString usageText() {
    return QStringLiteral(
        "usage: lup-send [--host HOST[:PORT]] [--code-file FILE] [--stream] [--vcard [--distinct-names]]\n"
        "                [--date-format FORMAT] [FILE|-]\n"
        "       lup-send [--host HOST[:PORT]] [--code-file FILE] --empty\n"
        "       lup-send [--host HOST[:PORT]] --forget\n"
        "Sends a birthday list to a lupWin desktop on the local network. The first time it pairs with the\n"
        "six-digit code the desktop's settings window shows and keeps a bond with that desktop (in\n"
        "$XDG_CONFIG_HOME/lup-send/, mode 0600): later sends need no code.\n"
        "  --host HOST[:PORT]   the desktop; without PORT it is asked by discovery, without --host the\n"
        "                       local network is searched\n"
        "  --code-file FILE     read the code from FILE (mode 0600); else $LUP_PAIRING_CODE, else the\n"
        "                       code is asked on the terminal\n"
        "  --code CODE          the code on the command line, for scripts that need it: other local\n"
        "                       users can read it in the process list; no bond is made with it\n"
        "  --forget             forget the bond with the desktop and exit\n"
        "  --empty              empty the desktop's list on purpose (a list that names nobody is\n"
        "                       refused otherwise, so that no slip empties it)\n"
        "  --stream             send the list as a UTF-8 byte stream instead of a text\n"
        "  --vcard              the input is a vCard file, or a folder of .vcf files; entries with a\n"
        "                       birthday become the list\n"
        "  --distinct-names     with --vcard: contacts with equal names get the birth year or a number\n"
        "                       added, so that every birthday arrives (else: a warning names them)\n"
        "  --date-format FORMAT how --vcard writes birthdays, letters d, m, y and one separator (d.m.y);\n"
        "                       default: the format the desktop states once paired\n"
        "  --discovery-port N   the desktop's discovery port (47810)\n"
        "  FILE|-               the list (default: standard input, ended by Ctrl-D on a terminal); at\n"
        "                       most 16 MiB; groups of three \";\"-separated fields, name;birthday;0 or 1;\n"
        "                       (1: the year is unknown), checked before anything is sent\n"
        "lup-send sync keeps the desktop in step with an address book (see lup-send sync --help).\n"
        "Exit status: 0 applied, 1 bad usage or input, 2 no desktop found or reachable, 3 pairing refused,\n"
        "4 list rejected by the desktop, 5 applied but the desktop cannot read some birthdays (it names\n"
        "them), 6 the peer could not prove our bond (not the desktop we paired with; nothing sent), 7 paired,\n"
        "but the list could not be sent whole or no reply came in time (the message says which).\n");
}

} // namespace lup::send
