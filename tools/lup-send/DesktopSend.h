// The desktop end of lup-send and lup-send sync: find the desktop (a given host:port, or the one
// lupWin that answers discovery), and, for the sync, send a list with our bond with it, so that an
// unattended run needs no code; the code is asked only when the desktop does not know us yet.
#pragma once

#include "companion/client/Client.h"
#include "companion/client/Delivery.h"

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
    companion::DeliveryTarget target;
    QString answered; // "host:port (id ...)" when discovery found it; empty for a given host:port
};

// A given host:port as it is; otherwise discovery at the host (or on the local network), which must
// find exactly one desktop of lupWin's group. howToName tells the user how to name one desktop
// ("--host HOST:PORT"), for when none or several answer. Throws companion::CompanionError
// (Unreachable) with one line that lists the desktops when several answer.
FoundDesktop findDesktop(const DesktopAddress& address, const QString& howToName);

struct SentList {
    companion::Reply reply;
    bool newBond = false;
    bool sent = true; // false: `wanted` declined once the facts were known
    companion::DesktopFacts facts;
};

// makeList gets the desktop's date format, told inside the channel. askCode is called only when
// there is no bond with the desktop (it may throw to give up); note gets progress worth telling
// (a bond the desktop no longer knows); wanted, when given, decides from the desktop's facts whether
// the list is sent at all. Throws companion::CompanionError.
SentList sendList(const companion::DeliveryTarget& desktop, const std::function<QByteArray(const QString&)>& makeList,
                  const std::function<QString()>& askCode, const std::function<void(const QString&)>& note,
                  const std::function<bool(const companion::DesktopFacts&)>& wanted = {});

} // namespace lup::send
