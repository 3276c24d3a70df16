// "Send this list to this desktop, with our bond if we have one": the companion's whole exchange in
// one call, for lup-send and for anything that sends unattended (a timer, an address-book sync).
// With a bond for the desktop it pairs by the bond and no code is asked; when the desktop no longer
// knows the bond it asks for the code, pairs, and makes a new bond; a peer that cannot prove the bond
// is not the desktop and gets nothing. A desktop that speaks only version 1 is paired by the code.
#pragma once

#include "companion/link/Bonds.h"
#include "companion/client/Client.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <stdexcept>

namespace lup::companion {

struct DeliveryTarget {
    QString host;
    quint16 port = 0;
    QString announcedDesktopId;  // from discovery, only to find our bond; may be empty or forged
    QString announcedDateFormat; // from discovery; used only with a version 1 desktop
};

// Thrown by DeliveryRequest::askCode when no code can be had (none given, no terminal): after the
// desktop refused our bond, deliverList turns it into a refused pairing.
class CodeUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    QString message() const;
};

struct DeliveryRequest {
    // The code, asked only when it is needed; it may throw to give up (CodeUnavailable when there is none).
    std::function<QString()> askCode;
    // The list's bytes, made once the desktop's date format is known from inside the channel.
    std::function<QByteArray(const DesktopFacts& facts)> makeList;
    bool stream = false;     // send as a byte stream rather than a text
    QString companionName;   // the name a new bond is made under, such as "lup-send on ann@laptop"
    bool makeBond = true;    // after a code pairing, ask the desktop to remember us
    std::function<void(const QString& note)> note; // progress for the user (optional)
    // Asked once the facts are known; false: nothing is sent (the desktop holds what it should).
    std::function<bool(const DesktopFacts& facts)> wanted;
    // After a wrong code (someone else's, say) the desktop weighs one code attempt a round: the code is
    // tried again after the wait it names, for at most this long in all.
    int codeWaitLimitSeconds = 600;
};

struct DeliveryResult {
    Reply reply;
    DesktopFacts facts;
    bool usedBond = false; // paired by an existing bond, no code asked
    bool newBond = false;  // a bond was made and stored on this run
    bool sent = true;      // false when request.wanted declined; reply is then empty
};

// Throws CompanionError: NotOurDesktop when a peer fails to prove our bond (or, while we hold one,
// claims to speak only version 1), BondRefused when the desktop no longer knows our bond and no code
// can be had, and the kinds of Client.
DeliveryResult deliverList(const DeliveryTarget& target, CompanionBondStore& bonds, const DeliveryRequest& request,
                           int timeoutMs = 10'000);

} // namespace lup::companion
