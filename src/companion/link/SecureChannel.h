// The encrypted, authenticated channel after pairing: one crypto_secretstream_xchacha20poly1305
// stream per direction. Every message is sealed once and can be opened once, in order.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <memory>
#include <optional>

namespace lup::companion {

class SecureChannel {
public:
    // Keys of 32 bytes each. The sending stream starts at once; sendHeader() tells the peer how.
    SecureChannel(QByteArrayView sendKey, QByteArrayView receiveKey);
    ~SecureChannel();
    SecureChannel(SecureChannel&&) noexcept;
    SecureChannel& operator=(SecureChannel&&) noexcept;

    QByteArray sendHeader() const;
    // False when the header has the wrong size or was accepted before.
    bool acceptReceiveHeader(QByteArrayView header);

    QByteArray seal(QByteArrayView plaintext);
    // nullopt when the message was forged, altered, replayed, reordered or sealed with other keys;
    // after that the receiving stream is unusable and the connection has to end.
    std::optional<QByteArray> open(QByteArrayView ciphertext);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace lup::companion
