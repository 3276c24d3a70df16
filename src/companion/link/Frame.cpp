/*
 * Turns messages into bytes and back for the companion link. Outgoing text is cut to a byte limit
 * at a character boundary, while incoming payloads are checked for size, known codes and valid
 * UTF-8 and yield nullopt when they fail. The frame reader keeps its progress between calls, so a
 * frame may arrive in pieces: call readFrom() until it reports a frame, take it, then call again,
 * since the device may already hold the next one.
 */
#include "companion/link/Frame.h"

#include "companion/link/Wipe.h"

#include <QIODevice>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QtEndian>
#include <algorithm>

namespace lup::companion {

using protocol::ErrorCode;

QByteArray encodeFrame(QByteArrayView body) {
    QByteArray out(4, '\0');
    // A body of 300 bytes gets the prefix 00 00 01 2c.
    qToBigEndian(static_cast<quint32>(body.size()), out.data());
    out.append(body.data(), body.size());
    return out;
}

FrameReader::Status FrameReader::readFrom(QIODevice& in) {
    if (m_tooLarge) return Status::TooLarge;
    if (!m_haveLength) {
        // The prefix itself may arrive split, so its bytes gather in m_header. After three bytes
        // the next call asks for just one more.
        m_header += in.read(4 - m_header.size());
        if (m_header.size() < 4) return Status::NeedMore;
        m_length = qFromBigEndian<quint32>(m_header.constData());
        m_header.clear();
        // The limit is applied once, when the prefix is complete, so a later setLimit() affects
        // the next frame. Checking here keeps an announced length over the limit from reaching
        // reserve().
        if (m_length > static_cast<quint64>(m_limit)) {
            m_tooLarge = true;
            return Status::TooLarge;
        }
        m_haveLength = true;
        m_body.clear();
        m_body.reserve(m_length);
    }
    // Only what has arrived: QIODevice::read(n) sets aside n bytes before it reads, and a large
    // frame comes in many small pieces.
    const qint64 missing = static_cast<qint64>(m_length) - m_body.size();
    const qint64 arrived = std::min(missing, in.bytesAvailable());
    if (arrived > 0) m_body += in.read(arrived);
    // An empty frame is complete at once. A finished frame is reported again on each call until
    // takeFrame() resets the state.
    return m_body.size() == static_cast<qsizetype>(m_length) ? Status::Frame : Status::NeedMore;
}

QByteArray FrameReader::takeFrame() {
    // Call this only after Status::Frame: earlier, it would drop a partial body and the rest of it
    // would be read as a new length.
    m_haveLength = false;
    m_length = 0;
    return std::exchange(m_body, {});
}

QByteArray messageBody(protocol::MessageType type, QByteArrayView payload) {
    QByteArray out;
    out.reserve(1 + payload.size());
    out.append(static_cast<char>(type));
    out.append(payload.data(), payload.size());
    return out;
}

QByteArray encodeError(const ErrorMessage& error) {
    QByteArray out(5, '\0');
    out[0] = static_cast<char>(error.code);
    qToBigEndian(error.retryAfterSeconds, out.data() + 1);
    return out + utf8Truncated(error.text, protocol::kMaxTextBytes);
}

std::optional<ErrorMessage> decodeError(QByteArrayView payload) {
    if (payload.size() < 5) return std::nullopt;
    const auto code = static_cast<quint8>(payload[0]);
    // The range is checked before the cast, so no value outside the known codes becomes an
    // ErrorCode.
    if (code < static_cast<quint8>(ErrorCode::Malformed) || code > static_cast<quint8>(ErrorCode::CodeRenewed))
        return std::nullopt;
    auto text = decodeUtf8Strict(payload.sliced(5));
    if (!text) return std::nullopt;
    return ErrorMessage{static_cast<ErrorCode>(code), qFromBigEndian<quint32>(payload.data() + 1), *text};
}

QByteArray encodeReply(const Reply& reply, quint8 linkVersion) {
    quint8 applied = reply.applied ? protocol::kReplyApplied : protocol::kReplyRejected;
    // A version 1 link gets the plain applied value, so the note about unreadable birthdays is
    // dropped there.
    if (reply.applied && reply.unreadableBirthdays && linkVersion >= protocol::kVersion2)
        applied = protocol::kReplyAppliedUnreadable;
    return QByteArray(1, static_cast<char>(applied)) + utf8Truncated(reply.reason, protocol::kMaxTextBytes);
}

std::optional<Reply> decodeReply(QByteArrayView payload) {
    if (payload.isEmpty() || static_cast<quint8>(payload[0]) > protocol::kReplyAppliedUnreadable) return std::nullopt;
    auto reason = decodeUtf8Strict(payload.sliced(1));
    if (!reason) return std::nullopt;
    const auto applied = static_cast<quint8>(payload[0]);
    return Reply{applied != protocol::kReplyRejected, *reason, applied == protocol::kReplyAppliedUnreadable};
}

QByteArray encodeFacts(const DesktopFacts& facts) {
    QJsonObject o{{"id", facts.id}, {"name", facts.name}, {"dateFormat", facts.dateFormat}};
    // Three cases reach the peer: an object for a known list, null for none known, and no member
    // when statesList is false and no list is set. A set list is written whatever statesList says.
    if (facts.list)
        o.insert("list", QJsonDocument::fromJson(listStampToJson(*facts.list)).object());
    else if (facts.statesList)
        o.insert("list", QJsonValue::Null);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<DesktopFacts> decodeFacts(QByteArrayView payload) {
    const QJsonDocument doc = QJsonDocument::fromJson(payload.toByteArray());
    if (!doc.isObject()) return std::nullopt;
    const QJsonObject o = doc.object();
    // statesList records only that the member is present, so a malformed list still leaves it true
    // with no stamp.
    DesktopFacts facts{o.value("id").toString(), o.value("name").toString(), o.value("dateFormat").toString(), {},
                       o.contains("list")};
    if (const QJsonValue list = o.value("list"); list.isObject())
        facts.list = listStampFromJson(QJsonDocument(list.toObject()).toJson(QJsonDocument::Compact));
    return facts;
}

QByteArray encodeBondRequest(const QString& name) {
    return utf8Truncated(name, protocol::kMaxCompanionNameBytes);
}

std::optional<QString> decodeBondRequest(QByteArrayView payload) {
    if (payload.isEmpty() || payload.size() > protocol::kMaxCompanionNameBytes) return std::nullopt;
    return decodeUtf8Strict(payload);
}

BondGrant::~BondGrant() {
    wipe(key);
}

QByteArray encodeBond(const BondGrant& bond) {
    // The lengths are not checked here, and decodeBond() accepts only the exact total of 16 + 32 =
    // 48 bytes. The result carries the key, and ~BondGrant does not reach this copy.
    return bond.id + bond.key;
}

std::optional<BondGrant> decodeBond(QByteArrayView payload) {
    if (payload.size() != protocol::kBondIdBytes + protocol::kBondKeyBytes) return std::nullopt;
    return BondGrant{payload.first(protocol::kBondIdBytes).toByteArray(),
                     payload.sliced(protocol::kBondIdBytes).toByteArray()};
}

std::optional<QString> decodeUtf8Strict(QByteArrayView bytes) {
    // A leading byte-order mark is kept as a character: it belongs to the text.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // Assigning to a QString runs the conversion. With auto it would still be pending when
    // hasError() is asked.
    QString text = decoder(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

QByteArray utf8Truncated(const QString& text, qsizetype maxBytes) {
    QByteArray utf8 = text.toUtf8();
    if (utf8.size() <= maxBytes) return utf8;
    qsizetype cut = maxBytes;
    // utf8[cut] is the first byte to be dropped. For 61 c3 a9 with a limit of 2 it is a9, a
    // continuation byte, so cut moves back to 1 and only 61 remains.
    while (cut > 0 && (static_cast<quint8>(utf8[cut]) & 0xc0) == 0x80) // never split a sequence
        --cut;
    return utf8.left(cut);
}

} // namespace lup::companion
