#include "companion/desktop/EndpointConnection.h"

#include "companion/desktop/EndpointServer.h"
#include "companion/link/Log.h"
#include "companion/link/Wipe.h"

#include <QTcpSocket>
#include <sys/socket.h>

namespace lup::companion {

using protocol::ErrorCode;
using protocol::MessageType;

namespace {

// Long enough for an error message to reach a peer that is still sending; short enough that a
// flood of refused connections holds few sockets.
constexpr std::chrono::milliseconds kLinger{1000};
// Qt stops reading from the kernel once this much is buffered, so a peer cannot fill our memory
// faster than frames are checked.
constexpr qint64 kSocketReadBuffer = 64 * 1024;

// Gives the short name that fail passes to logRefusal. A value outside the listed ones falls out
// of the switch and is named by its number.
QString errorName(ErrorCode code) {
    switch (code) {
    case ErrorCode::Malformed:
        return QStringLiteral("malformed");
    case ErrorCode::TooLarge:
        return QStringLiteral("too large");
    case ErrorCode::PairingFailed:
        return QStringLiteral("pairing failed");
    case ErrorCode::RateLimited:
        return QStringLiteral("rate-limited");
    case ErrorCode::Busy:
        return QStringLiteral("busy");
    case ErrorCode::Timeout:
        return QStringLiteral("timeout");
    case ErrorCode::UnsupportedVersion:
        return QStringLiteral("unsupported version");
    case ErrorCode::UnknownBond:
        return QStringLiteral("unknown bond");
    case ErrorCode::CodeRenewed:
        return QStringLiteral("code renewed");
    }
    return QStringLiteral("error %1").arg(int(code));
}

} // namespace

EndpointConnection::EndpointConnection(QTcpSocket* socket, EndpointServer& server)
    : QObject(&server), m_socket(socket), m_server(server), m_peer(socket->peerAddress()),
      m_lastActivity(server.admission().now()) {
    m_socket->setParent(this);
    m_socket->setReadBufferSize(kSocketReadBuffer);
    m_timer.setSingleShot(true);
    connect(m_socket, &QTcpSocket::readyRead, this, &EndpointConnection::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &EndpointConnection::finish);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &EndpointConnection::shutdownWriteWhenFlushed);
    connect(&m_timer, &QTimer::timeout, this, &EndpointConnection::onTimer);
    m_timer.start(server.limits().pairingDeadline);
    m_pairingClock.start();
    if (m_socket->bytesAvailable() > 0) QTimer::singleShot(0, this, &EndpointConnection::onReadyRead);
}

void EndpointConnection::refuse(ErrorCode code, const QString& text) {
    m_refused = true;
    fail(code, text);
}

void EndpointConnection::onReadyRead() {
    if (m_finished) return;
    if (m_state == State::Closing) {
        m_socket->skip(m_socket->bytesAvailable());
        return;
    }
    m_lastActivity = m_server.admission().now();
    if (m_state == State::Paired) m_timer.start(m_server.limits().idleTimeout);
    // One read may bring several frames. The loop stops while a resource is being delivered or a
    // draw is pending; later frames stay buffered until sendReply or winDraw queues another
    // onReadyRead.
    while (m_state != State::Delivering && m_state != State::Closing && m_state != State::AwaitDraw) {
        const FrameReader::Status status = m_reader.readFrom(*m_socket);
        if (status == FrameReader::Status::NeedMore) return;
        if (status == FrameReader::Status::TooLarge) {
            const qsizetype limit = m_paired ? protocol::kMaxPairedFrameBytes : protocol::kMaxHandshakeFrameBytes;
            fail(ErrorCode::TooLarge, QStringLiteral("frame of %1 bytes is over the limit of %2 bytes")
                                          .arg(m_reader.announcedLength())
                                          .arg(limit));
            return;
        }
        const QByteArray body = m_reader.takeFrame();
        // After pairing even the type byte is sealed, so the body goes to handleSealed as it is.
        // Before pairing the type is read from body[0], which an empty frame does not have.
        if (m_paired) {
            handleSealed(body);
        } else if (body.isEmpty()) {
            fail(ErrorCode::Malformed, QStringLiteral("empty frame"));
        } else {
            handleHandshake(static_cast<MessageType>(body[0]), QByteArrayView(body).sliced(1));
        }
    }
}

// Called only in AwaitHello and AwaitClientShare, so a share sent first or a second Hello ends the
// connection. Parsing errors thrown by the pairing code are turned into an Error here and do not
// reach Qt's event loop.
void EndpointConnection::handleHandshake(MessageType type, QByteArrayView payload) {
    const MessageType expected = m_state == State::AwaitHello ? MessageType::Hello : MessageType::ClientShare;
    if (type != expected) {
        fail(ErrorCode::Malformed, QStringLiteral("unexpected message during pairing"));
        return;
    }
    try {
        if (type == MessageType::Hello)
            handleHello(payload);
        else
            handleClientShare(payload);
    } catch (const PairingProtocolError& e) {
        fail(ErrorCode::Malformed, QString::fromUtf8(e.what()));
    }
}

// True (and the connection refused) when a code may not be weighed now: the budget of wrong codes is
// used up, or this address still waits after its last wrong code. Checked after Hello and again before
// the guess is weighed, for connections that said Hello before the limit engaged.
bool EndpointConnection::codeAttemptRefused() {
    AdmissionPolicy& admission = m_server.admission();
    if (admission.codeSuspended()) {
        m_server.tellRenewalIfUntold(); // an earlier notice may have been dropped unseen
        const QString text = QStringLiteral("pairing by code is paused after repeated wrong codes; a new code is "
                                            "shown in the desktop's settings window once it is opened");
        // CodeRenewed goes only to version 2 peers. Version 1 gets RateLimited with a fixed 60 s,
        // because the pause ends when the user opens the settings window and not at a known time.
        // m_request must therefore be filled before this is called.
        if (m_request.version >= protocol::kVersion2)
            fail(ErrorCode::CodeRenewed, text);
        else
            fail(ErrorCode::RateLimited, text, 60);
        return true;
    }
    if (const auto wait = admission.codeRetryAfter(); wait.count() > 0) {
        fail(ErrorCode::RateLimited,
             QStringLiteral("after a failed code the next one is weighed a round later; retry in %1 s").arg(wait.count()),
             static_cast<quint32>(wait.count()));
        return true;
    }
    return false;
}

void EndpointConnection::handleHello(QByteArrayView payload) {
    if (!PairingResponder::versionSupported(payload)) {
        fail(ErrorCode::UnsupportedVersion, QStringLiteral("unsupported protocol version; this desktop speaks 1 and 2"));
        return;
    }
    m_request = PairingResponder::readHello(payload);
    // Comes before the responder is made, so a refused code attempt costs no key exchange. Bond
    // attempts skip it: the code rules do not hold them up.
    if (!m_request.byBond && codeAttemptRefused()) return;
    m_pairing.emplace(m_server.code(),
                      [this](QByteArrayView bondId) { return m_server.bondKey(bondId); });
    try {
        writeMessage(MessageType::ServerShare, m_pairing->answerHello(payload));
    } catch (const BondsUnreadableError&) {
        // Answered Busy and not PairingFailed: an unreadable file says nothing about the bond, and
        // a companion that takes its bond as refused goes on to ask its user for the code.
        fail(ErrorCode::Busy, QStringLiteral("the desktop cannot read its file of bonded companions, so it cannot "
                                             "check this companion's bond; its user has been told"));
        return;
    }
    m_state = State::AwaitClientShare;
}

void EndpointConnection::handleClientShare(QByteArrayView payload) {
    if (!m_request.byBond) {
        if (codeAttemptRefused()) return;
        if (m_server.admission().codeAttemptsDrawn()) {
            // The code was guessed at: this round's attempts are gathered and one of them is weighed.
            m_heldShare = payload.toByteArray();
            // Set before enterDraw, which may turn this attempt down at once and so move the state
            // to Closing; set afterwards, it would undo that. The share was copied because payload
            // only views a frame that is gone once onReadyRead returns.
            m_state = State::AwaitDraw;
            m_server.enterDraw(this);
            return;
        }
    }
    weighClientShare(payload);
}

// The server calls this when the gathering time is over. If the connection has ended meanwhile,
// the guard leaves the share unweighed.
void EndpointConnection::winDraw() {
    if (m_state != State::AwaitDraw || m_finished) return;
    m_state = State::AwaitClientShare;
    const QByteArray share = std::exchange(m_heldShare, {});
    // This call does not come through handleHandshake, so its catch does not cover a malformed
    // share here.
    try {
        weighClientShare(share);
    } catch (const PairingProtocolError& e) {
        fail(ErrorCode::Malformed, QString::fromUtf8(e.what()));
    }
    // Frames that came during the draw are still buffered and may cause no new readyRead.
    if (m_state != State::Closing) QTimer::singleShot(0, this, &EndpointConnection::onReadyRead);
}

void EndpointConnection::loseDraw() {
    if (m_state != State::AwaitDraw && m_state != State::AwaitClientShare) return;
    m_heldShare.clear();
    // What is left of the gathering plus a whole round, rounded up: with the default limits and
    // 1.5 s of gathering left, 1.5 + 20 gives 22 s.
    const quint32 wait = m_server.drawRetryAfter();
    fail(ErrorCode::RateLimited,
         QStringLiteral("someone tries codes: one attempt a round is weighed, drawn among the addresses that try; "
                        "this one was not drawn, retry in %1 s")
             .arg(wait),
         wait);
}

void EndpointConnection::weighClientShare(QByteArrayView payload) {
    auto confirmed = m_pairing->checkClientShare(payload);
    if (!confirmed) {
        if (m_request.byBond) {
            // A 32-byte key cannot be guessed: no budget is spent, but the attempt ends here. A bond
            // this desktop does not hold ends the same way, so that a listener who replays a bond id
            // learns nothing about it; a companion takes either as a bond refused.
            if (m_pairing->bondUnknown())
                qCInfo(lcCompanion) << "a companion from" << m_peer.toString() << "named a bond this desktop does not hold";
            fail(ErrorCode::PairingFailed, QStringLiteral("pairing failed: the bond's key does not match"));
            return;
        }
        // Counts the wrong code and starts the round; when this uses up the budget, the server
        // draws a new code before the peer gets its answer.
        m_server.pairingFailed(m_peer);
        fail(ErrorCode::PairingFailed, QStringLiteral("pairing failed: wrong code"));
        return;
    }
    // Checked after the proof and before the confirm: a wrong code is counted even when all places
    // are taken, while a right one turned away here spends no budget.
    if (!m_server.roomForPaired()) {
        fail(ErrorCode::Busy, QStringLiteral("too many paired connections; try again shortly"));
        return;
    }
    if (m_request.byBond) {
        m_server.bondUsed(m_request.bondId);
        m_bondId = m_request.bondId;
    }
    // writeMessage seals as soon as m_channel exists. The confirm belongs to the handshake and has
    // to go out before that, unsealed; the Facts below go out sealed.
    writeMessage(MessageType::ServerConfirm, confirmed->serverConfirm);
    m_channel.emplace(std::move(confirmed->channel));
    m_paired = true;
    m_state = State::Paired;
    // Raised only now, so a peer that has proved nothing is held to the small handshake limit.
    m_reader.setLimit(protocol::kMaxPairedFrameBytes);
    m_timer.start(m_server.limits().idleTimeout);
    qCInfo(lcCompanion) << "companion paired from" << m_peer.toString() << (m_request.byBond ? "by its bond" : "by the code");
    if (m_request.version >= protocol::kVersion2) writeMessage(MessageType::Facts, m_server.facts());
}

void EndpointConnection::handleBondRequest(QByteArrayView name) {
    const auto text = decodeBondRequest(name);
    if (!text) {
        fail(ErrorCode::Malformed, QStringLiteral("a bond request names the companion in 1 to 64 bytes of UTF-8"));
        return;
    }
    QString error;
    const auto bond = m_server.makeBond(*text, m_peer, error);
    if (!bond) {
        // A refused bond is a Reply and not an Error: the connection stays paired, and the
        // companion can still send its list.
        writeMessage(MessageType::Reply, encodeReply({false, error}, m_request.version));
        return;
    }
    // Bars a second bond request on this connection. With m_bondId set, handleSealed also checks
    // from now on that the new bond is still held.
    m_bonded = true;
    m_bondId = bond->id;
    QByteArray grant = encodeBond({bond->id, bond->key});
    writeMessage(MessageType::Bond, grant);
    wipe(grant);
}

void EndpointConnection::handleSealed(QByteArrayView sealed) {
    const auto plain = m_channel->open(sealed);
    if (!plain || plain->isEmpty()) {
        fail(ErrorCode::Malformed, QStringLiteral("message failed authentication"));
        return;
    }
    try {
        // Checked for each message once it has proved authentic and before it is acted on.
        // m_bondId is empty for a code pairing that made no bond, which skips the check.
        if (!m_bondId.isEmpty() && !m_server.bondHeld(m_bondId)) {
            // Forgotten since this connection paired (the watch on the bond file may not have told us yet).
            bondForgotten();
            return;
        }
    } catch (const BondsUnreadableError&) {
        fail(ErrorCode::Busy, QStringLiteral("the desktop cannot read its file of bonded companions, so it cannot "
                                             "check this companion's bond; its user has been told"));
        return;
    }
    const auto type = static_cast<MessageType>(plain->at(0));
    const QByteArrayView payload = QByteArrayView(*plain).sliced(1);
    Resource resource;
    // Only a version 2 companion that paired by code and has no bond yet may ask for one; any
    // other BondRequest falls through to the unexpected type error below.
    if (type == MessageType::BondRequest && m_request.version >= protocol::kVersion2 && !m_request.byBond &&
        !m_bonded) {
        handleBondRequest(payload);
        return;
    }
    if (type == MessageType::Text) {
        auto text = decodeUtf8Strict(payload);
        if (!text) {
            fail(ErrorCode::Malformed, QStringLiteral("text resource is not valid UTF-8"));
            return;
        }
        resource.kind = Resource::Kind::Text;
        resource.text = std::move(*text);
    } else if (type == MessageType::Stream) {
        resource.kind = Resource::Kind::Stream;
        resource.bytes = payload.toByteArray();
    } else {
        fail(ErrorCode::Malformed, QStringLiteral("unexpected message type"));
        return;
    }
    // Set before deliver, because sendReply drops a reply in any other state and the reply may
    // come before deliver returns. It also stops the loop in onReadyRead, which keeps resources to
    // one at a time.
    m_state = State::Delivering;
    m_timer.stop(); // the handler may keep a box open as long as the user likes
    m_server.deliver(this, std::move(resource));
}

// While a resource is being handled the close is put off, so that the companion still learns the
// outcome; sendReply then calls this again.
void EndpointConnection::bondForgotten() {
    if (m_state == State::Delivering) {
        m_closeAfterReply = true;
        return;
    }
    fail(ErrorCode::UnknownBond, QStringLiteral("this companion's bond was forgotten on the desktop; pair with the "
                                                "code again"));
}

void EndpointConnection::sendReply(const Reply& reply) {
    // Only the first reply counts: it leaves Delivering, so a second one, or one after the
    // connection ended, is dropped.
    if (m_finished || m_state != State::Delivering) return;
    writeMessage(MessageType::Reply, encodeReply(reply, m_request.version));
    m_socket->flush(); // out now, before the handler goes on to show any box
    if (m_closeAfterReply) {
        // Leaves Delivering first; otherwise bondForgotten would only put off the close once more.
        m_state = State::Paired;
        bondForgotten();
        return;
    }
    m_state = State::Paired;
    m_timer.start(m_server.limits().idleTimeout);
    // Queued, so that the next resource is not read from inside the handler that is still giving
    // this reply.
    QTimer::singleShot(0, this, &EndpointConnection::onReadyRead);
}

void EndpointConnection::writeMessage(MessageType type, QByteArrayView payload) {
    QByteArray body = messageBody(type, payload);
    if (m_channel) {
        QByteArray plain = std::exchange(body, {});
        body = m_channel->seal(plain);
        wipe(plain); // a Bond carries a key
    }
    m_socket->write(encodeFrame(body));
}

void EndpointConnection::fail(ErrorCode code, const QString& text, quint32 retryAfterSeconds) {
    // The first error wins: later calls neither send a second one nor restart the linger.
    if (m_state == State::Closing || m_finished) return;
    m_server.logRefusal(errorName(code), QStringLiteral("companion connection from %1 ends: %2").arg(m_peer.toString(), text));
    writeMessage(MessageType::Error, encodeError({code, retryAfterSeconds, text}));
    startClosing();
}

void EndpointConnection::startClosing() {
    // Set before flush, which can emit bytesWritten; shutdownWriteWhenFlushed acts only in
    // Closing. The direct call after it covers a buffer that is already empty.
    m_state = State::Closing;
    m_socket->flush();
    shutdownWriteWhenFlushed();
    m_socket->skip(m_socket->bytesAvailable());
    m_timer.start(kLinger);
    m_server.lingering(this);
}

void EndpointConnection::dropNow() {
    if (m_finished) return;
    m_socket->abort();
    // abort signals disconnected only if the socket was still connected, so finish is also called
    // directly; its guard makes a second call harmless.
    finish();
}

void EndpointConnection::shutdownWriteWhenFlushed() {
    // A half-close tells the peer that the error was the last word, while we still drain what it
    // sends: closing with unread input would reset the connection and could destroy the message.
    if (m_state == State::Closing && !m_finished && m_socket->bytesToWrite() == 0 && m_socket->socketDescriptor() >= 0)
        ::shutdown(static_cast<int>(m_socket->socketDescriptor()), SHUT_WR);
}

void EndpointConnection::onTimer() {
    switch (m_state) {
    case State::AwaitHello:
    case State::AwaitClientShare:
        if (pairingDeadlinePassedUnheard()) {
            m_pairingDeadlineRenewed = true;
            m_timer.start(m_server.limits().pairingDeadline);
            m_pairingClock.restart();
            break;
        }
        fail(ErrorCode::Timeout, QStringLiteral("pairing took too long"));
        break;
    case State::AwaitDraw:
        fail(ErrorCode::Timeout, QStringLiteral("pairing took too long"));
        break;
    case State::Paired:
        fail(ErrorCode::Timeout, QStringLiteral("connection idle too long"));
        break;
    case State::Delivering:
        break;
    case State::Closing:
        m_socket->abort();
        finish();
        break;
    }
}

bool EndpointConnection::pairingDeadlinePassedUnheard() const {
    // The desktop reads nothing while it imports a list: a deadline that passed during an import
    // fires only afterwards, late, and what the companion sent meanwhile has only just been read.
    // The companion gets the deadline once more, from now; a stranger cannot stall the desktop, and
    // a connection is held at most twice the deadline.
    constexpr qint64 kLateMs = 1000;
    return !m_pairingDeadlineRenewed &&
           m_pairingClock.elapsed() - std::chrono::milliseconds(m_server.limits().pairingDeadline).count() > kLateMs;
}

void EndpointConnection::finish() {
    if (m_finished) return;
    // Set before the server is told, so that a nested call does nothing. deleteLater is needed
    // because this often runs inside a signal of the socket, which is a child of this object.
    m_finished = true;
    m_timer.stop();
    m_server.connectionClosed(this);
    deleteLater();
}

} // namespace lup::companion
