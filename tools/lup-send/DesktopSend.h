// The desktop end of lup-send sync: find the desktop (a given host:port, or the one lupWin that
// answers discovery), learn its date format, and send a list. Sending is one function, so that the
// way the desktop admits the companion can change without touching the sync.
#pragma once

#include "companion/Client.h"

#include <QString>
#include <optional>

namespace lup::send {

struct DesktopAddress {
    QString host;                // empty: discovery on the local network
    std::optional<quint16> port; // with host and without needing the date format: no discovery
    quint16 discoveryPort = 47810;
};

struct FoundDesktop {
    QString host;
    quint16 port = 0;
    QString dateFormat; // empty when not asked
};

// Throws companion::CompanionError (Unreachable) when no desktop, or more than one, answers.
FoundDesktop findDesktop(const DesktopAddress& address, bool needDateFormat);

// Pairs with the code and sends the list text. Throws companion::CompanionError.
companion::Reply sendListText(const FoundDesktop& desktop, const QString& text, const QString& code);

} // namespace lup::send
