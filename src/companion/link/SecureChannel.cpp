/*
 * Turns two 32-byte keys into two one-way encrypted streams, one that seals and one that opens.
 * The sending stream is ready once the constructor returns, while open refuses everything until
 * acceptReceiveHeader has taken the peer's header. Both streams move on with each message, so
 * messages must be opened in the order they were sealed. A message that fails to open shuts the
 * receiving direction for good, but seal does not look at that flag.
 */
#include "companion/link/SecureChannel.h"

#include "companion/link/Cpace.h"

#include <sodium.h>
#include <stdexcept>

namespace lup::companion {

struct SecureChannel::State {
    crypto_secretstream_xchacha20poly1305_state push{};
    crypto_secretstream_xchacha20poly1305_state pull{};
    unsigned char header[crypto_secretstream_xchacha20poly1305_HEADERBYTES]{};
    // Needed only until the peer's header arrives; wiped there, or by the destructor if none came.
    unsigned char receiveKey[crypto_secretstream_xchacha20poly1305_KEYBYTES]{};
    bool pullReady = false;
    bool broken = false;
    ~State() {
        sodium_memzero(&push, sizeof push);
        sodium_memzero(&pull, sizeof pull);
        sodium_memzero(receiveKey, sizeof receiveKey);
    }
};

SecureChannel::SecureChannel(QByteArrayView sendKey, QByteArrayView receiveKey) : m_state(std::make_unique<State>()) {
    cpace::ensureSodium();
    if (sendKey.size() != crypto_secretstream_xchacha20poly1305_KEYBYTES ||
        receiveKey.size() != crypto_secretstream_xchacha20poly1305_KEYBYTES)
        throw std::invalid_argument("secure channel keys must be 32 bytes");
    // Draws a fresh random header along with the stream state; the peer cannot open anything
    // without it.
    crypto_secretstream_xchacha20poly1305_init_push(&m_state->push, m_state->header,
                                                    reinterpret_cast<const unsigned char*>(sendKey.data()));
    std::copy_n(reinterpret_cast<const unsigned char*>(receiveKey.data()), sizeof m_state->receiveKey,
                m_state->receiveKey);
}

SecureChannel::~SecureChannel() = default;
// A moved-from channel has no state, so it may only be destroyed or assigned to.
SecureChannel::SecureChannel(SecureChannel&&) noexcept = default;
SecureChannel& SecureChannel::operator=(SecureChannel&&) noexcept = default;

QByteArray SecureChannel::sendHeader() const {
    return QByteArray(reinterpret_cast<const char*>(m_state->header), sizeof m_state->header);
}

bool SecureChannel::acceptReceiveHeader(QByteArrayView header) {
    // The key is gone after the first accepted header, so a second one must not restart the
    // stream.
    if (m_state->pullReady || header.size() != crypto_secretstream_xchacha20poly1305_HEADERBYTES) return false;
    if (crypto_secretstream_xchacha20poly1305_init_pull(
            &m_state->pull, reinterpret_cast<const unsigned char*>(header.data()), m_state->receiveKey) != 0)
        return false;
    sodium_memzero(m_state->receiveKey, sizeof m_state->receiveKey);
    m_state->pullReady = true;
    return true;
}

QByteArray SecureChannel::seal(QByteArrayView plaintext) {
    QByteArray out(plaintext.size() + crypto_secretstream_xchacha20poly1305_ABYTES, '\0');
    crypto_secretstream_xchacha20poly1305_push(&m_state->push, reinterpret_cast<unsigned char*>(out.data()), nullptr,
                                               reinterpret_cast<const unsigned char*>(plaintext.data()),
                                               static_cast<unsigned long long>(plaintext.size()), nullptr, 0,
                                               crypto_secretstream_xchacha20poly1305_TAG_MESSAGE);
    return out;
}

std::optional<QByteArray> SecureChannel::open(QByteArrayView ciphertext) {
    // The size check keeps the subtraction below from going negative; a message refused here does
    // not mark the stream broken.
    if (!m_state->pullReady || m_state->broken || ciphertext.size() < crypto_secretstream_xchacha20poly1305_ABYTES)
        return std::nullopt;
    QByteArray out(ciphertext.size() - crypto_secretstream_xchacha20poly1305_ABYTES, '\0');
    unsigned char tag = 0;
    // An authentic message with another tag, such as one ending the stream, is refused too, since
    // seal writes only TAG_MESSAGE.
    if (crypto_secretstream_xchacha20poly1305_pull(
            &m_state->pull, reinterpret_cast<unsigned char*>(out.data()), nullptr, &tag,
            reinterpret_cast<const unsigned char*>(ciphertext.data()),
            static_cast<unsigned long long>(ciphertext.size()), nullptr, 0) != 0 ||
        tag != crypto_secretstream_xchacha20poly1305_TAG_MESSAGE) {
        m_state->broken = true;
        return std::nullopt;
    }
    return out;
}

} // namespace lup::companion
