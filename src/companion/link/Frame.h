// Length-prefixed frames (four bytes big-endian, then the body) and the small message bodies that
// travel in them: errors and replies. The reader checks the length prefix before it buffers a byte.
#pragma once

#include "companion/link/ListStamp.h"
#include "companion/link/Protocol.h"
#include "companion/link/Resource.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

class QIODevice;

namespace lup::companion {

QByteArray encodeFrame(QByteArrayView body);

class FrameReader {
public:
    enum class Status { NeedMore, Frame, TooLarge };

    explicit FrameReader(qsizetype limit) : m_limit(limit) {}
    void setLimit(qsizetype limit) { m_limit = limit; }

    // Reads from `in` only what the current frame still needs. On Frame, takeFrame() gives its
    // body; TooLarge is final (the stream cannot be resynchronised).
    Status readFrom(QIODevice& in);
    QByteArray takeFrame();
    quint32 announcedLength() const { return m_length; }

private:
    qsizetype m_limit;
    QByteArray m_header;
    QByteArray m_body;
    quint32 m_length = 0;
    bool m_haveLength = false;
    bool m_tooLarge = false;
};

// A body is one type byte followed by the payload.
QByteArray messageBody(protocol::MessageType type, QByteArrayView payload);

struct ErrorMessage {
    protocol::ErrorCode code = protocol::ErrorCode::Malformed;
    quint32 retryAfterSeconds = 0;
    QString text;
};
// Payload: code (1 byte), retry-after seconds (4 bytes big-endian), UTF-8 text.
QByteArray encodeError(const ErrorMessage& error);
std::optional<ErrorMessage> decodeError(QByteArrayView payload);

// Payload: applied (1 byte: 0 rejected, 1 applied, and on a version 2 link 2 for applied with some
// birthdays the desktop cannot read), UTF-8 reason.
QByteArray encodeReply(const Reply& reply, quint8 linkVersion = protocol::kVersion);
std::optional<Reply> decodeReply(QByteArrayView payload);

// Version 2, sealed. Facts: what the desktop states about itself right after pairing, a JSON object
// {"dateFormat", "id", "list", "name"}; members that are missing or not strings read as empty, and
// "list" says what the desktop last applied: null when it knows none; a desktop older than the member
// leaves it out (statesList false). A "list" that is not of its form reads as null.
struct DesktopFacts {
    QString id;         // lasting id, 32 hex digits
    QString name;       // such as "ann@desk"
    QString dateFormat; // the short date format its birthdays are read in, such as "d.m.y"
    std::optional<ListStamp> list; // what it last applied, when it knows
    bool statesList = false;       // "list" is a member (null when it knows none); older desktops leave it out
    bool operator==(const DesktopFacts&) const = default;
};
QByteArray encodeFacts(const DesktopFacts& facts);
std::optional<DesktopFacts> decodeFacts(QByteArrayView payload); // nullopt: not a JSON object

// BondRequest: the companion's name, 1 to kMaxCompanionNameBytes bytes of UTF-8 (longer names are
// cut at a character boundary when encoded).
QByteArray encodeBondRequest(const QString& name);
std::optional<QString> decodeBondRequest(QByteArrayView payload);

// Bond: the bond's id (kBondIdBytes) followed by its key (kBondKeyBytes), nothing else.
struct BondGrant {
    QByteArray id;  // 16 bytes
    QByteArray key; // 32 bytes; wiped when the grant goes
    ~BondGrant();
};
QByteArray encodeBond(const BondGrant& bond);
std::optional<BondGrant> decodeBond(QByteArrayView payload);

// nullopt when the bytes are not valid UTF-8.
std::optional<QString> decodeUtf8Strict(QByteArrayView bytes);
// UTF-8 of `text`, cut at a character boundary to at most maxBytes.
QByteArray utf8Truncated(const QString& text, qsizetype maxBytes);

} // namespace lup::companion
