// The constants of the companion protocol: ports, message types, error codes and limits.
// docs/companion-protocol.md describes the same values for companion writers.
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace lup::companion::protocol {

inline QString presentationText() {
    return QStringLiteral("com.Tarvelin.lup");
}
inline QString group() {
    return QStringLiteral("com.Tarvelin.lup");
}

constexpr quint16 kDefaultTcpPort = 47811;
constexpr quint16 kDefaultDiscoveryPort = 47810;
constexpr quint8 kVersion = 1;  // of the discovery datagrams, and the first link version
constexpr quint8 kVersion2 = 2; // the link with bonds and desktop facts
constexpr quint8 kHelloByCode = 0x00; // version 2 Hello: pairing by the six-digit code
constexpr quint8 kHelloByBond = 0x01; // version 2 Hello: a bond's id follows, its key is the password
constexpr int kBondIdBytes = 16;
constexpr int kBondKeyBytes = 32;
constexpr qsizetype kMaxCompanionNameBytes = 64;
constexpr int kNonceBytes = 16;
constexpr int kTagBytes = 64;
constexpr int kStreamHeaderBytes = 24; // crypto_secretstream_xchacha20poly1305_HEADERBYTES
constexpr int kSealOverhead = 17;      // crypto_secretstream_xchacha20poly1305_ABYTES

constexpr qsizetype kMaxDatagramBytes = 1024;
constexpr qsizetype kMaxHandshakeFrameBytes = 4096;
constexpr qsizetype kMaxResourceBytes = 16 * 1024 * 1024;
// A paired frame carries the type byte and the seal around the resource.
constexpr qsizetype kMaxPairedFrameBytes = kMaxResourceBytes + 1 + kSealOverhead;
// Every frame the desktop sends is small; reasons and error texts are cut to fit.
constexpr qsizetype kMaxDesktopFrameBytes = 4096;
constexpr qsizetype kMaxTextBytes = 1024;

enum class MessageType : quint8 {
    Hello = 0x01,         // companion → desktop, clear: version, nonce A
    ServerShare = 0x02,   // desktop → companion, clear: nonce B, Yb
    ClientShare = 0x03,   // companion → desktop, clear: Ya, tag A, stream header A→B
    ServerConfirm = 0x04, // desktop → companion, clear: tag B, stream header B→A
    Text = 0x10,          // companion → desktop, sealed: UTF-8 text
    Stream = 0x11,        // companion → desktop, sealed: raw bytes
    Reply = 0x12,         // desktop → companion, sealed: applied flag, UTF-8 reason
    Facts = 0x13,         // desktop → companion, sealed, version 2: JSON with the desktop's id, name, date format
    BondRequest = 0x14,   // companion → desktop, sealed, version 2 after a code: the companion's name
    Bond = 0x15,          // desktop → companion, sealed: bond id, bond key
    Error = 0x7f,         // desktop → companion, clear before pairing and sealed after; the connection ends
};

enum class ErrorCode : quint8 {
    Malformed = 1,
    TooLarge = 2,
    PairingFailed = 3,
    RateLimited = 4,
    Busy = 5,
    Timeout = 6,
    UnsupportedVersion = 7,
    UnknownBond = 8, // version 2: the desktop holds no bond of that id (forgotten, or another desktop)
    CodeRenewed = 9, // version 2: too many wrong codes; a new code waits in the desktop's settings window
};

// The applied byte of a Reply.
constexpr quint8 kReplyRejected = 0x00;
constexpr quint8 kReplyApplied = 0x01;
constexpr quint8 kReplyAppliedUnreadable = 0x02; // version 2: applied, some birthdays cannot be read

// CPace channel identifier and associated data; the identifier names the link version.
QByteArray channelIdentifier(quint8 version = kVersion);
inline QByteArray initiatorAd() {
    return QByteArrayLiteral("lup-companion");
}
inline QByteArray responderAd() {
    return QByteArrayLiteral("lup-desktop");
}

} // namespace lup::companion::protocol
