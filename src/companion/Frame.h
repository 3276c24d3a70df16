// Length-prefixed frames (four bytes big-endian, then the body) and the small message bodies that
// travel in them: errors and replies. The reader checks the length prefix before it buffers a byte.
#pragma once

#include "companion/Protocol.h"
#include "companion/Resource.h"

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

// nullopt when the bytes are not valid UTF-8.
std::optional<QString> decodeUtf8Strict(QByteArrayView bytes);
// UTF-8 of `text`, cut at a character boundary to at most maxBytes.
QByteArray utf8Truncated(const QString& text, qsizetype maxBytes);

} // namespace lup::companion
