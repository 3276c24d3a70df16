// Command line of lup-send, the reference companion: where the desktop is, the pairing code, how the
// list is sent and where it comes from. Parsing only; main.cpp acts on the result.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>
#include <stdexcept>

namespace lup::send {

// Bad usage: main prints the message and exits 1.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A short date format made of the letters d, m and y, each once, with one separator between them,
// such as "d.m.y" or "m/d/y": the desktop's announced dateFormat. The separator is one ASCII
// punctuation character other than ";" (the desktop never announces another).
struct DateFormat {
    char order[3] = {'d', 'm', 'y'};
    QChar separator = QLatin1Char('.');

    // Throws UsageError naming the text when it is not of that shape.
    static DateFormat parse(const QString& text);
    // Two-digit day and month, four-digit year, in this order and with this separator.
    QString format(int year, int month, int day) const;
};

struct SendOptions {
    QString host;                // empty: discover on the local network
    std::optional<quint16> port; // with host: connect there; without: ask host by discovery
    quint16 discoveryPort = 47810;
    std::optional<QString> code; // --code; otherwise --code-file, LUP_PAIRING_CODE, the terminal
    QString codeFile;            // --code-file: a file of mode 0600 holding the code
    bool forget = false;         // --forget: drop the bond with the desktop
    bool empty = false;          // --empty: send an empty list, which empties the desktop's list
    bool stream = false;
    bool vcard = false;
    bool distinctNames = false; // equal names get the birth year or a number added
    std::optional<DateFormat> dateFormat;
    QString input = QStringLiteral("-"); // a file, or "-" for standard input
    bool help = false;
};

// arguments without the program name. Throws UsageError.
SendOptions parseSendOptions(const QStringList& arguments);

// A pairing code is six ASCII digits; anything else is refused before a connection is made.
bool isPairingCode(const QString& code);

QString usageText();

} // namespace lup::send
