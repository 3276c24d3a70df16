/*
 * Runs a companion's side of the link as plain blocking calls, with one ClientSession holding the
 * socket, the frame reader and, after pairing, the secure channel. A connection goes through
 * connectTo, then one of the three pairing calls, then requests or lists; a step taken out of
 * order throws. Before the channel is set messages travel in clear, afterwards writeMessage seals
 * and readMessage opens each body. Failures of the link and refusals by the desktop come out as
 * CompanionError, and several callers change its kind to name the stage that failed. Discovery
 * stands apart: it uses a UDP socket of its own and no session.
 */
#include "companion/client/Client.h"

#include "companion/link/Frame.h"
#include "companion/link/Pairing.h"
#include "companion/link/Protocol.h"
#include "companion/link/Wipe.h"

#include <QDeadlineTimer>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QTcpSocket>
#include <QUdpSocket>

namespace lup::companion {

using protocol::ErrorCode;
using protocol::MessageType;
using Kind = CompanionError::Kind;

// The message is stored as UTF-8, which is why the places below that quote what() turn it back
// with QString::fromUtf8.
CompanionError::CompanionError(Kind kind, const QString& message, int retryAfterSeconds)
    : std::runtime_error(message.toStdString()), m_kind(kind), m_retryAfter(retryAfterSeconds) {}

// The connection of one Client: blocking frame I/O and, once paired, the secure channel.
class ClientSession {
public:
    explicit ClientSession(int timeoutMs) : m_timeoutMs(timeoutMs) {}

    QTcpSocket socket;
    // Empty until runPairing has returned, so the handshake goes in clear; setting it switches
    // both directions to sealed at once.
    std::optional<SecureChannel> channel;

    // timeoutMs bounds each wait for the desktop to take more bytes (0: the session's own).
    void writeMessage(MessageType type, QByteArrayView payload, int timeoutMs = 0) {
        // The type byte is added before sealing, so on a paired link it is encrypted along with
        // the payload; the length prefix from encodeFrame stays outside in clear.
        QByteArray body = messageBody(type, payload);
        if (channel) body = channel->seal(body);
        socket.write(encodeFrame(body));
        // Without an event loop, write() may leave bytes in the socket's buffer, so they are
        // pushed out here. The timeout starts again for each wait: a large list may take far
        // longer in total as long as the desktop keeps taking bytes.
        while (socket.bytesToWrite() > 0) {
            if (!socket.waitForBytesWritten(timeoutMs > 0 ? timeoutMs : m_timeoutMs))
                throw CompanionError(Kind::Unreachable, lost("while sending"));
        }
    }

    // The next message from the desktop as type and payload; an Error message is thrown as the
    // matching CompanionError.
    std::pair<MessageType, QByteArray> readMessage(int timeoutMs = 0) {
        QByteArray body = readFrame(timeoutMs > 0 ? timeoutMs : m_timeoutMs);
        if (channel) {
            auto plain = channel->open(body);
            if (!plain)
                throw CompanionError(Kind::Unreachable, QStringLiteral("the desktop's message failed authentication"));
            body = std::move(*plain);
        }
        // A sealed frame can open to nothing at all, and body[0] below needs at least one byte.
        if (body.isEmpty())
            throw CompanionError(Kind::Unreachable, QStringLiteral("the desktop sent an empty message"));
        // The byte is not checked against the known types: an unknown value passes through, and
        // the callers turn it down because it is not the type they wait for.
        const auto type = static_cast<MessageType>(body[0]);
        // The payload is a copy of its own, so wiping body leaves it intact. A caller that
        // receives a secret has to wipe the payload itself, as requestBond does.
        QByteArray payload = body.mid(1);
        wipe(body); // a Bond carries a key
        if (type == MessageType::Error) throwDesktopError(payload);
        return {type, payload};
    }

private:
    QByteArray readFrame(int timeoutMs) {
        // One deadline covers the whole frame, so a desktop that sends a byte now and then cannot
        // stretch the wait, unlike in writeMessage.
        QDeadlineTimer deadline(timeoutMs);
        while (true) {
            // The reader takes only the current frame's bytes and leaves the rest in the socket.
            // ServerConfirm and the sealed Facts may arrive together; Facts is then read by the
            // next call, when the channel is in place.
            switch (m_reader.readFrom(socket)) {
            case FrameReader::Status::Frame:
                return m_reader.takeFrame();
            case FrameReader::Status::TooLarge:
                throw CompanionError(Kind::Unreachable, QStringLiteral("the desktop sent an oversized frame"));
            case FrameReader::Status::NeedMore:
                break;
            }
            // Buffered bytes are used up before any waiting, because waitForReadyRead waits for
            // new data. This also comes before the state check, so an Error sent just before the
            // desktop hung up is still read.
            if (socket.bytesAvailable() > 0) continue;
            if (socket.state() != QAbstractSocket::ConnectedState)
                throw CompanionError(Kind::Unreachable, lost("while waiting for the desktop"));
            if (deadline.hasExpired() || !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
                // The wait also ends when the peer closes, and last bytes may have come in with
                // that; they get another pass before giving up.
                if (socket.bytesAvailable() > 0) continue;
                throw CompanionError(Kind::Unreachable, socket.state() == QAbstractSocket::ConnectedState
                                                            ? QStringLiteral("the desktop did not answer in time")
                                                            : lost("while waiting for the desktop"));
            }
        }
    }

    QString lost(const char* when) const {
        return QStringLiteral("connection to the desktop lost %1: %2").arg(QLatin1String(when), socket.errorString());
    }

    // Turns the desktop's error code into the kind the caller acts on. A code that matches no case
    // leaves the switch and ends as Unreachable, like Timeout.
    [[noreturn]] static void throwDesktopError(QByteArrayView payload) {
        const auto error = decodeError(payload);
        if (!error) throw CompanionError(Kind::Unreachable, QStringLiteral("the desktop sent a malformed error"));
        const QString text = QStringLiteral("the desktop refused: %1").arg(error->text);
        switch (error->code) {
        case ErrorCode::PairingFailed:
            throw CompanionError(Kind::PairingRefused, text);
        case ErrorCode::RateLimited:
            // The seconds come from the peer as 32 unsigned bits, so they are capped at one day to
            // fit an int: 4,000,000,000 becomes 86,400. The other PairingRefused cases carry 0,
            // which pairByBond uses to tell a wrong key from a rate limit.
            throw CompanionError(Kind::PairingRefused, text,
                                 static_cast<int>(qMin<quint32>(error->retryAfterSeconds, 86400)));
        case ErrorCode::Malformed:
        case ErrorCode::TooLarge:
            throw CompanionError(Kind::Rejected, text);
        case ErrorCode::CodeRenewed:
            throw CompanionError(Kind::PairingRefused, text);
        case ErrorCode::UnknownBond:
            throw CompanionError(Kind::BondRefused, text);
        case ErrorCode::UnsupportedVersion:
            throw CompanionError(Kind::OldDesktop, text);
        case ErrorCode::Busy:
            // Busy is passing (other connections hold the slots): worth another try shortly.
            throw CompanionError(Kind::Unreachable, text, 1);
        case ErrorCode::Timeout:
            break;
        }
        throw CompanionError(Kind::Unreachable, text);
    }

    int m_timeoutMs;
    // Bounds only what the desktop sends; the size of outgoing lists is checked in sendResource.
    FrameReader m_reader{protocol::kMaxDesktopFrameBytes};
};

Client::Client(int timeoutMs) : m_timeoutMs(timeoutMs) {}

// Defined here because unique_ptr needs the complete ClientSession to delete it, and the header
// only declares that class.
Client::~Client() = default;

// The new session is kept in a local until it is connected, so a failed attempt leaves an earlier
// session untouched. Success replaces the old one together with its channel, so pairing has to be
// done again.
void Client::connectTo(const QString& host, quint16 port, const QHostAddress& from) {
    auto session = std::make_unique<ClientSession>(m_timeoutMs);
    if (!from.isNull() && !session->socket.bind(from, 0))
        throw CompanionError(Kind::Unreachable, QStringLiteral("cannot connect from %1: %2")
                                                    .arg(from.toString(), session->socket.errorString()));
    session->socket.connectToHost(host, port);
    if (!session->socket.waitForConnected(m_timeoutMs))
        throw CompanionError(
            Kind::Unreachable,
            QStringLiteral("cannot connect to %1 port %2: %3").arg(host).arg(port).arg(session->socket.errorString()));
    m_session = std::move(session);
}

namespace {

// The desktop reads nothing while it imports a list, one list at a time: each answer while pairing
// may wait for one import of the largest list it takes (2.5 s per MiB, as replyTimeoutMs reckons).
int pairingWaitMs(int timeoutMs) {
    constexpr qint64 kMsPerMiBImported = 2500;
    // The product is computed in 64 bits, since it outgrows an int long before the division. With
    // a 16 MiB limit and a 10 s timeout the result is 10,000 + 16 × 2,500 = 50,000 ms.
    return static_cast<int>(timeoutMs + protocol::kMaxResourceBytes * kMsPerMiBImported / (1024 * 1024));
}

// The four pairing messages; returns the channel, or throws with `wrongTag` when the desktop's tag B
// does not prove the password.
SecureChannel runPairing(ClientSession& session, PairingInitiator& initiator, const CompanionError& wrongTag,
                         int waitMs) {
    session.writeMessage(MessageType::Hello, initiator.hello());
    auto [type, payload] = session.readMessage(waitMs);
    if (type != MessageType::ServerShare)
        throw CompanionError(Kind::Unreachable, QStringLiteral("the desktop broke the pairing protocol"));
    // A bad share is reported under wrongTag's kind, so the same fault reads as PairingRefused
    // with a code and NotOurDesktop with a bond. Errors from writeMessage are of another class and
    // pass through unchanged.
    try {
        session.writeMessage(MessageType::ClientShare, initiator.answerServerShare(payload));
    } catch (const PairingProtocolError& e) {
        throw CompanionError(wrongTag.kind(), QStringLiteral("pairing failed: %1").arg(QString::fromUtf8(e.what())));
    }
    std::tie(type, payload) = session.readMessage(waitMs);
    if (type != MessageType::ServerConfirm)
        throw CompanionError(Kind::Unreachable, QStringLiteral("the desktop broke the pairing protocol"));
    auto channel = initiator.finish(payload);
    if (!channel) throw wrongTag;
    return std::move(*channel);
}

// Call this only once the session's channel is set, because the facts arrive sealed.
DesktopFacts readFacts(ClientSession& session, int waitMs) {
    auto [type, payload] = session.readMessage(waitMs);
    if (type != MessageType::Facts)
        throw CompanionError(Kind::Unreachable, QStringLiteral("the desktop did not state its facts"));
    auto facts = decodeFacts(payload);
    if (!facts) throw CompanionError(Kind::Unreachable, QStringLiteral("the desktop's facts are not readable"));
    return *facts;
}

} // namespace

void Client::pair(const QString& code) {
    if (!m_session) throw CompanionError(Kind::Unreachable, QStringLiteral("not connected"));
    // A second call on a paired session does nothing and does not look at the code; the version 2
    // calls below throw instead.
    if (m_session->channel) return;
    PairingInitiator initiator(code.toUtf8());
    m_session->channel = runPairing(
        *m_session, initiator,
        CompanionError(Kind::PairingRefused, QStringLiteral("the desktop could not prove that it knows the code")),
        pairingWaitMs(m_timeoutMs));
}

DesktopFacts Client::pairByCode(const QString& code) {
    if (!m_session || m_session->channel) throw CompanionError(Kind::Unreachable, QStringLiteral("not connected"));
    PairingInitiator initiator(code.toUtf8(), protocol::kVersion2);
    m_session->channel = runPairing(
        *m_session, initiator,
        CompanionError(Kind::PairingRefused, QStringLiteral("the desktop could not prove that it knows the code")),
        pairingWaitMs(m_timeoutMs));
    // If the facts cannot be read, the channel stays set, so another try needs a new connectTo
    // first.
    return readFacts(*m_session, pairingWaitMs(m_timeoutMs));
}

DesktopFacts Client::pairByBond(const QByteArray& bondId, const QByteArray& key) {
    if (!m_session || m_session->channel) throw CompanionError(Kind::Unreachable, QStringLiteral("not connected"));
    PairingInitiator initiator = PairingInitiator::byBond(bondId, key);
    // Only a refusal without a waiting time becomes BondRefused. A rate limit of, say, 30 s goes
    // on as PairingRefused with its 30 s, because the bond may still be good.
    try {
        m_session->channel = runPairing(
            *m_session, initiator,
            CompanionError(Kind::NotOurDesktop, QStringLiteral("the peer could not prove that it holds our bond: it "
                                                               "is not the desktop the bond was made with")),
            pairingWaitMs(m_timeoutMs));
    } catch (const CompanionError& e) {
        // The desktop says our key is wrong: it holds another bond of that id, as good as none.
        if (e.kind() == Kind::PairingRefused && e.retryAfterSeconds() == 0) throw CompanionError(Kind::BondRefused, e.what());
        throw;
    }
    return readFacts(*m_session, pairingWaitMs(m_timeoutMs));
}

BondGrant Client::requestBond(const QString& name) {
    if (!m_session || !m_session->channel) throw CompanionError(Kind::Unreachable, QStringLiteral("not paired"));
    m_session->writeMessage(MessageType::BondRequest, encodeBondRequest(name));
    auto [type, payload] = m_session->readMessage();
    // The payload holds the bond's key and is wiped whether or not it decoded. An unreadable bond
    // falls through to the last throw, since its type is not Reply.
    if (type == MessageType::Bond) {
        auto bond = decodeBond(payload);
        wipe(payload);
        if (bond) return *bond;
    }
    // Any readable Reply counts as a refusal here, whatever its applied flag says.
    const auto reply = type == MessageType::Reply ? decodeReply(payload) : std::nullopt;
    if (reply)
        throw CompanionError(Kind::Rejected, QStringLiteral("the desktop keeps no bond: %1").arg(reply->reason));
    throw CompanionError(Kind::Unreachable, QStringLiteral("the desktop sent no valid answer to the bond request"));
}

namespace {

// Takes a pointer because the session is null before connectTo and after close.
Reply sendResource(ClientSession* session, MessageType type, const QByteArray& bytes, int timeoutMs) {
    if (!session || !session->channel) throw CompanionError(Kind::Unreachable, QStringLiteral("not paired"));
    // Checked before anything is sent, so the connection stays usable after this error. A list of
    // exactly the limit passes.
    if (bytes.size() > protocol::kMaxResourceBytes)
        throw CompanionError(Kind::Rejected, QStringLiteral("the list is %1 bytes; the limit is %2 bytes")
                                                 .arg(bytes.size())
                                                 .arg(protocol::kMaxResourceBytes));
    // The desktop reads nothing while it imports another companion's list, so sending may stall as
    // long as the reply may take.
    const int waitMs = Client::replyTimeoutMs(timeoutMs, bytes.size());
    try {
        session->writeMessage(type, bytes, waitMs);
    } catch (const CompanionError& e) {
        throw CompanionError(Kind::Unanswered, QStringLiteral("the connection broke while the list was being sent "
                                                              "(waited up to %1 s): %2; the desktop did not get it")
                                                   .arg((waitMs + 999) / 1000)
                                                   .arg(QString::fromUtf8(e.what())));
    }
    // Kept apart from the sending above so that the message can say whether the list went out. The
    // Unreachable thrown here for an invalid reply is also turned into Unanswered below, while a
    // Rejected from the desktop goes on as it is.
    try {
        auto [answerType, payload] = session->readMessage(waitMs);
        auto reply = answerType == MessageType::Reply ? decodeReply(payload) : std::nullopt;
        if (!reply) throw CompanionError(Kind::Unreachable, QStringLiteral("the desktop sent no valid reply"));
        return *reply;
    } catch (const CompanionError& e) {
        // Found, paired and sent to: what failed now is the answer, not the finding of the desktop.
        if (e.kind() != Kind::Unreachable) throw;
        throw CompanionError(Kind::Unanswered,
                             QStringLiteral("the list was sent, but no reply came from the desktop (waited up to %1 "
                                            "s): %2; it may still apply the list")
                                 .arg((waitMs + 999) / 1000)
                                 .arg(QString::fromUtf8(e.what())));
    }
}

} // namespace

int Client::replyTimeoutMs(int timeoutMs, qsizetype listBytes) {
    // The desktop imports about 3 MiB a second (four 14 MB lists at once were all applied within 16 s);
    // 2.5 s per MiB for each of up to four lists ahead leaves room for a much slower machine.
    constexpr qint64 kMsPerMiBQueued = 10 * 1000;
    // Multiplying before dividing lets lists under 1 MiB count: 524,288 bytes add 5,000 ms, where
    // dividing first would add none. A 14 MiB list with a 10 s timeout gets 150 s.
    return static_cast<int>(timeoutMs + listBytes * kMsPerMiBQueued / (1024 * 1024));
}

Reply Client::sendText(const QString& text) {
    // The size limit applies to the UTF-8 bytes, not to the number of characters.
    return sendResource(m_session.get(), MessageType::Text, text.toUtf8(), m_timeoutMs);
}

Reply Client::sendStream(const QByteArray& bytes) {
    return sendResource(m_session.get(), MessageType::Stream, bytes, m_timeoutMs);
}

// Harmless without a session or when called twice. disconnectFromHost first lets buffered bytes go
// out, and the wait is skipped if the socket is already unconnected.
void Client::close() {
    if (m_session) {
        m_session->socket.disconnectFromHost();
        if (m_session->socket.state() != QAbstractSocket::UnconnectedState)
            m_session->socket.waitForDisconnected(m_timeoutMs);
    }
    m_session.reset();
}

// Listens until timeoutMs has passed even when a desktop has answered, since others may follow; an
// empty list means that none did.
QList<DiscoveredDesktop> Client::discover(int timeoutMs, const QHostAddress& target, quint16 discoveryPort) {
    QUdpSocket socket;
    if (!socket.bind(QHostAddress::AnyIPv4, 0))
        throw CompanionError(Kind::Unreachable,
                             QStringLiteral("cannot open a UDP socket for discovery: %1").arg(socket.errorString()));
    // Several desktops on one machine share the discovery port, and a datagram to 127.0.0.1 reaches
    // only one of them: the loopback broadcast address reaches them all.
    const QHostAddress loopbackBroadcast(QStringLiteral("127.255.255.255"));
    QList<QHostAddress> destinations;
    if (!target.isNull()) {
        destinations << target;
        if (target.isLoopback() && target.protocol() == QAbstractSocket::IPv4Protocol)
            destinations << loopbackBroadcast;
    } else {
        destinations << QHostAddress(QHostAddress::LocalHost) << loopbackBroadcast;
        for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
            if (!interface.flags().testFlag(QNetworkInterface::IsUp) ||
                !interface.flags().testFlag(QNetworkInterface::CanBroadcast))
                continue;
            for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
                if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol && !entry.broadcast().isNull())
                    destinations << entry.broadcast();
            }
        }
    }
    const QByteArray probe = probeDatagram();
    // The result of each send is not looked at, so one network that cannot be reached does not
    // stop the probes to the others.
    for (const QHostAddress& destination : std::as_const(destinations))
        socket.writeDatagram(probe, destination, discoveryPort);

    QList<DiscoveredDesktop> found;
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // A wait that fails early only leads back to the deadline check and does not end the
        // search.
        if (!socket.hasPendingDatagrams() && !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            continue;
        while (socket.hasPendingDatagrams()) {
            // Reading one byte more than the limit keeps an overlong datagram from looking like
            // one of exactly the allowed size.
            const QNetworkDatagram datagram = socket.receiveDatagram(protocol::kMaxDatagramBytes + 1);
            auto desktop = parseAnnouncement(datagram.data(), datagram.senderAddress());
            if (!desktop) continue;
            const bool known = std::any_of(found.begin(), found.end(), [&](const DiscoveredDesktop& d) {
                return d.id == desktop->id && d.host.isEqual(desktop->host, QHostAddress::TolerantConversion);
            });
            if (!known) found << *desktop;
        }
    }
    return found;
}

} // namespace lup::companion
