// The desktop end of lup-send sync: find the desktop (a given host:port, or the one lupWin that
// answers discovery) and send a list with our bond with it, so that an unattended run needs no code;
// the code is asked only when the desktop does not know us yet.
#pragma once

#include "companion/Client.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace lup::send {

struct DesktopAddress {
    QString host;                // empty: discovery on the local network
    std::optional<quint16> port; // with host: no discovery
    quint16 discoveryPort = 47810;
};

struct FoundDesktop {
    QString host;
    quint16 port = 0;
    QString announcedId;         // from discovery: only finds our bond
    QString announcedDateFormat; // from discovery: used only with a desktop without bonds
};

// Throws companion::CompanionError (Unreachable) when no desktop, or more than one, answers.
FoundDesktop findDesktop(const DesktopAddress& address);

struct SentList {
    companion::Reply reply;
    bool newBond = false;
    QString desktopName;
};

// makeList gets the desktop's date format, told inside the channel. askCode is called only when
// there is no bond with the desktop (it may throw to give up); note gets progress worth telling
// (a bond the desktop no longer knows). Throws companion::CompanionError.
SentList sendList(const FoundDesktop& desktop, const std::function<QByteArray(const QString&)>& makeList,
                  const std::function<QString()>& askCode, const std::function<void(const QString&)>& note);

} // namespace lup::send
