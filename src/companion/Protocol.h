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
constexpr quint8 kVersion = 1;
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
};

// CPace channel identifier and associated data, fixed for protocol version 1.
QByteArray channelIdentifier();
inline QByteArray initiatorAd() {
    return QByteArrayLiteral("lup-companion");
}
inline QByteArray responderAd() {
    return QByteArrayLiteral("lup-desktop");
}

} // namespace lup::companion::protocol
