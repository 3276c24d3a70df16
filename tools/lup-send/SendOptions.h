// Command line of lup-send, the reference companion: where the desktop is, the pairing code, how the
// list is sent and where it comes from. Parsing only; main.cpp acts on the result.
#pragma once

#include "DateFormat.h"
#include "UsageError.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>

namespace lup::send {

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
