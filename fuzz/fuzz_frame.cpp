// The endpoint's reading of a connection before pairing: frames (fed in pieces of varying size) and
// the handshake messages in them, taken by both sides of the pairing, plus the error and reply
// bodies and the sealed-message opener that a companion reads.
//
// Input: one byte that sets the piece size, then the bytes of the connection.
#include "FuzzCheck.h"
#include "companion/link/Frame.h"
#include "companion/link/Pairing.h"
#include "companion/link/Protocol.h"
#include "companion/link/SecureChannel.h"

#include <QIODevice>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

using namespace lup::companion;
using protocol::MessageType;

namespace {

// Hands out its bytes at most `piece` at a time, as a socket does when data arrive in bits.
class PieceDevice final : public QIODevice {
public:
    PieceDevice(const uint8_t* data, size_t size, qint64 piece) : m_data(data), m_size(size), m_piece(piece) {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    // Like a socket's, only what has arrived: one piece at a time.
    qint64 bytesAvailable() const override {
        return std::min(m_piece, qint64(m_size - m_at)) + QIODevice::bytesAvailable();
    }
    bool exhausted() const { return m_at >= m_size && QIODevice::bytesAvailable() == 0; }

protected:
    qint64 readData(char* out, qint64 max) override {
        const qint64 n = std::min({max, m_piece, qint64(m_size - m_at)});
        if (n > 0) std::memcpy(out, m_data + m_at, size_t(n));
        m_at += size_t(n);
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
    qint64 m_piece;
};

void checkErrorAndReply(QByteArrayView payload) {
    if (const auto error = decodeError(payload)) {
        FUZZ_CHECK(error->text.toUtf8() == payload.sliced(5)); // strict: nothing replaced or dropped
        const QByteArray encoded = encodeError(*error);
        if (payload.size() - 5 <= protocol::kMaxTextBytes) {
            FUZZ_CHECK(encoded == payload);
        } else { // cut to the limit at a character boundary
            FUZZ_CHECK(encoded.size() <= 5 + protocol::kMaxTextBytes && payload.startsWith(encoded));
            FUZZ_CHECK(decodeUtf8Strict(QByteArrayView(encoded).sliced(5)).has_value());
        }
    }
    if (const auto reply = decodeReply(payload)) {
        FUZZ_CHECK(reply->reason.toUtf8() == payload.sliced(1));
        if (payload.size() - 1 <= protocol::kMaxTextBytes) FUZZ_CHECK(encodeReply(*reply, protocol::kVersion2) == payload);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const qint64 piece = data[0] % 16 == 0 ? 1 << 20 : data[0] % 16;
    PieceDevice in(data + 1, size - 1, piece);

    // The desktop's side as one connection drives it, and the companion's side on the same bytes.
    FrameReader reader(protocol::kMaxHandshakeFrameBytes);
    // Both sides of the pairing cost key derivation to set up: made on the first message that needs them.
    std::optional<PairingResponder> responderSide;
    std::optional<PairingInitiator> initiatorSide;
    const auto responder = [&]() -> PairingResponder& {
        if (!responderSide) responderSide.emplace("482915");
        return *responderSide;
    };
    const auto initiator = [&]() -> PairingInitiator& {
        if (!initiatorSide) {
            initiatorSide.emplace("482915");
            initiatorSide->hello();
        }
        return *initiatorSide;
    };
    SecureChannel channel(QByteArray(32, '\1'), QByteArray(32, '\2'));
    FUZZ_CHECK(channel.acceptReceiveHeader(QByteArray(protocol::kStreamHeaderBytes, '\3')));

    bool clientShareTaken = false;
    bool serverShareTaken = false;
    for (int rounds = 0; rounds < 10000; ++rounds) {
        const FrameReader::Status status = reader.readFrom(in);
        if (status == FrameReader::Status::TooLarge) {
            FUZZ_CHECK(reader.announcedLength() > protocol::kMaxHandshakeFrameBytes);
            FUZZ_CHECK(reader.readFrom(in) == FrameReader::Status::TooLarge); // final
            break;
        }
        if (status == FrameReader::Status::NeedMore) {
            if (in.exhausted()) break;
            continue;
        }
        const quint32 announced = reader.announcedLength();
        const QByteArray body = reader.takeFrame();
        FUZZ_CHECK(body.size() == qsizetype(announced) && body.size() <= protocol::kMaxHandshakeFrameBytes);
        FUZZ_CHECK(encodeFrame(body).size() == body.size() + 4);

        // Nothing but the right sealing key opens a message.
        FUZZ_CHECK(!channel.open(body));
        if (body.isEmpty()) continue;
        const auto type = static_cast<MessageType>(body[0]);
        const QByteArrayView payload = QByteArrayView(body).sliced(1);
        checkErrorAndReply(payload);
        try {
            switch (type) {
            case MessageType::Hello:
                if (PairingResponder::versionSupported(payload)) {
                    const QByteArray share = responder().answerHello(payload);
                    FUZZ_CHECK(share.size() == protocol::kNonceBytes + 32);
                }
                break;
            case MessageType::ClientShare:
                // Without the code's key no share confirms: the tag cannot be guessed. The desktop
                // takes one share a connection and closes it after a wrong one.
                if (std::exchange(clientShareTaken, true)) break;
                FUZZ_CHECK(!responder().checkClientShare(payload));
                break;
            case MessageType::ServerShare: {
                // A companion answers the first share only: what follows must be the confirmation.
                if (std::exchange(serverShareTaken, true)) break;
                const QByteArray answer = initiator().answerServerShare(payload);
                FUZZ_CHECK(answer.size() == 32 + protocol::kTagBytes + protocol::kStreamHeaderBytes);
                break;
            }
            case MessageType::ServerConfirm:
                FUZZ_CHECK(!initiator().finish(payload));
                break;
            default:
                break;
            }
        } catch (const PairingProtocolError&) {
            // the peer's message was refused with a clear error: expected for most inputs
        }
    }
    return 0;
}
