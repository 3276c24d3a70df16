// One TCP connection of the endpoint: pairing first, then sealed resources and replies. A connection
// that fails gets one error message, then lingers briefly (discarding input) so the message arrives.
#pragma once

#include "companion/desktop/Endpoint.h"
#include "companion/link/Frame.h"
#include "companion/link/Pairing.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <optional>

class QTcpSocket;

namespace lup::companion {

class EndpointServer;

class EndpointConnection : public QObject {
public:
    EndpointConnection(QTcpSocket* socket, EndpointServer& server);

    // Answers a connection that cannot be served now with `code` and lets it go.
    void refuse(protocol::ErrorCode code, const QString& text);
    // The answer to the resource this connection delivered; ignored unless one is outstanding.
    void sendReply(const Reply& reply);

    // A connection holding the ticket of a draw waits on the desktop, not on its peer: it is not
    // idle, so it never makes room for a newer one.
    bool countsAsUnpaired() const {
        return !m_paired && !m_refused && m_state != State::Closing && m_state != State::AwaitDraw;
    }
    bool isPaired() const { return m_paired && m_state != State::Closing; }
    bool isRefused() const { return m_refused; }
    QHostAddress peer() const { return m_peer; }
    // The bond this connection was paired by or was given; empty when none.
    const QByteArray& bondId() const { return m_bondId; }
    // The bond was forgotten: the companion is told and the connection closed (after the reply to a
    // list being received now).
    void bondForgotten();
    std::chrono::milliseconds lastActivity() const { return m_lastActivity; }
    // Closes a lingering connection at once (too many linger).
    void dropNow();
    // The outcome of the draw this connection's code attempt took part in.
    void winDraw();
    void loseDraw();

private:
    enum class State { AwaitHello, AwaitClientShare, AwaitDraw, Paired, Delivering, Closing };

    void onReadyRead();
    void onTimer();
    void handleHandshake(protocol::MessageType type, QByteArrayView payload);
    void handleHello(QByteArrayView payload);
    void handleClientShare(QByteArrayView payload);
    void weighClientShare(QByteArrayView payload);
    bool codeAttemptRefused();
    void handleSealed(QByteArrayView sealed);
    void handleBondRequest(QByteArrayView name);
    void writeMessage(protocol::MessageType type, QByteArrayView payload);
    void fail(protocol::ErrorCode code, const QString& text, quint32 retryAfterSeconds = 0);
    void startClosing();
    void shutdownWriteWhenFlushed();
    void finish();
    bool pairingDeadlinePassedUnheard() const;

    QTcpSocket* m_socket;
    EndpointServer& m_server;
    QHostAddress m_peer;
    State m_state = State::AwaitHello;
    FrameReader m_reader{protocol::kMaxHandshakeFrameBytes};
    std::optional<PairingResponder> m_pairing;
    HelloRequest m_request;
    QByteArray m_heldShare; // a code attempt waiting for its draw
    std::chrono::milliseconds m_lastActivity{0};
    std::optional<SecureChannel> m_channel;
    QTimer m_timer; // pairing deadline, idle timeout or linger, by state
    QElapsedTimer m_pairingClock; // since the pairing deadline was armed
    bool m_pairingDeadlineRenewed = false;
    bool m_paired = false;
    bool m_refused = false;
    bool m_bonded = false; // a bond was handed out on this connection
    QByteArray m_bondId;   // the bond paired by or handed out
    bool m_closeAfterReply = false;
    bool m_finished = false;
};

} // namespace lup::companion
