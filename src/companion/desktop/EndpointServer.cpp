/*
 * Accepts TCP connections from directly connected networks, decides which may wait to pair, and
 * hands the resources they deliver to the owner's handler one at a time. The listener is bound
 * first, because discovery must announce the port really obtained, and the bond file is watched
 * last. Accepted sockets become connections held in one set, from which the waiting and paired
 * counts are worked out afresh when needed; a connection that ends leaves it through
 * connectionClosed(). Deliveries pass through a queue and zero-delay timers, so the handler runs
 * from the event loop and not inside the connection's call.
 */
#include "companion/desktop/EndpointServer.h"

#include "companion/link/Cpace.h"
#include "companion/link/Discovery.h"
#include "companion/desktop/EndpointConnection.h"
#include "companion/link/LocalNetwork.h"
#include "companion/link/Log.h"
#include "companion/link/Pairing.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>
#include <sodium.h>
#include <stdexcept>
#include <sys/resource.h>

namespace lup::companion {

namespace {

// Connections that end linger a moment so that their error arrives. However many come, at most this
// many linger; beyond it the one lingering longest is dropped at once. A quarter of the descriptors
// this process may open, so that a flood never takes the ones the bond file and the database need.
int maxLingering() {
    rlimit limit{};
    const rlim_t open = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur : 1024;
    // A limit of 1024 gives 256, cut to 64; a limit of 40 gives 10; a limit of 8 gives 2, raised
    // to 4. Clamping before the cast keeps a huge or unlimited value within int.
    return static_cast<int>(std::clamp<rlim_t>(open / 4, 4, 64));
}

// A steady clock, so setting the system time neither stretches nor shortens a pause. It serves
// until setClock() replaces it.
std::chrono::milliseconds steadyNow() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

// Compares with '0' to '9' because QChar::isDigit() also accepts digits of other scripts. A code
// that passes therefore survives toLatin1() unchanged.
bool isSixDigits(const QString& code) {
    if (code.size() != 6) return false;
    return std::all_of(code.begin(), code.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Sixteen random bytes become 32 hex characters. Each server object draws its own, so the id does
// not outlast a restart.
QString randomId() {
    cpace::ensureSodium();
    QByteArray bytes(16, '\0');
    randombytes_buf(bytes.data(), static_cast<size_t>(bytes.size()));
    return QString::fromLatin1(bytes.toHex());
}

} // namespace

// m_code and m_admission read m_config, since the parameter has been moved from by then; m_config
// must therefore stay declared before them in the class. No port is opened here: that waits for
// start().
EndpointServer::EndpointServer(Endpoint& owner, EndpointConfig config)
    : m_owner(owner), m_config(std::move(config)), m_code(m_config.pairingPassword.toLatin1()), m_id(randomId()),
      m_admission(steadyNow, {}, m_config.wrongCodes, m_config.codePaused),
      m_refusals(steadyNow, [](const QString& line) { qCInfo(lcCompanion).noquote() << line; }),
      m_refusalFlush(new QTimer(this)), m_bondCheck(new QTimer(this)), m_drawEnd(new QTimer(this)),
      m_tcp(new QTcpServer(this)), m_maxLingering(maxLingering()) {
    connect(m_tcp, &QTcpServer::newConnection, this, &EndpointServer::acceptPending);
    m_refusalFlush->setSingleShot(true);
    // The timer is single-shot, so it is armed again after each flush in case more lines are still
    // due later.
    connect(m_refusalFlush, &QTimer::timeout, this, [this] {
        m_refusals.flush();
        armRefusalFlush();
    });
    // Changes to the bond file come in bursts (temporary file, rename): one look after them.
    m_bondCheck->setSingleShot(true);
    // Each change restarts the interval: changes at 0, 20 and 40 ms lead to one check at about 90
    // ms.
    m_bondCheck->setInterval(50);
    connect(m_bondCheck, &QTimer::timeout, this, &EndpointServer::closeForgottenBonds);
    m_drawEnd->setSingleShot(true);
    connect(m_drawEnd, &QTimer::timeout, this, &EndpointServer::endDraw);
}

void EndpointServer::setLimits(const EndpointLimits& limits) {
    m_limits = limits;
    // The values are matched by position, so their order here must follow the policy's own limits.
    m_admission.setLimits({limits.maxUnpairedConnections, limits.maxUnpairedPerAddress, limits.maxPairedConnections,
                           limits.codeFailureBudget, limits.codeRound});
}

void EndpointServer::setClock(MonotonicClock clock) {
    // The first call gets a copy and the second takes the original; the other way round, admission
    // would be given an emptied clock.
    m_admission.setClock(clock);
    m_refusals.setClock(std::move(clock));
}

void EndpointServer::logRefusal(const QString& kind, const QString& line) {
    m_refusals.refused(kind, line);
    armRefusalFlush();
}

void EndpointServer::armRefusalFlush() {
    // A running timer is left alone, so a steady stream of refusals cannot keep pushing the flush
    // back. The added millisecond aims just past the due time.
    if (m_refusalFlush->isActive()) return;
    if (const auto in = m_refusals.nextFlushIn()) m_refusalFlush->start(*in + std::chrono::milliseconds(1));
}

EndpointServer::~EndpointServer() {
    // Unlike a plain memset before the memory is freed, sodium_memzero is not optimised away.
    sodium_memzero(m_code.data(), static_cast<size_t>(m_code.size()));
}

// Throws when the code is malformed or no TCP port can be had. Failing to bind discovery or to
// watch the bonds is only logged, and the endpoint runs on without them.
void EndpointServer::start() {
    if (!isSixDigits(m_config.pairingPassword))
        throw std::runtime_error("companion endpoint: the pairing password must be exactly six digits");
    if (!m_tcp->listen(m_config.tcpAddress, m_config.tcpPort)) {
        // Another user's desktop on this machine may hold the port: take a free one, which discovery
        // announces and the settings window shows.
        const QString taken = m_tcp->errorString();
        // A second try helps only when a fixed port was in use: port 0 already meant any free one,
        // and other errors would recur. The first error text is saved above because the second
        // listen() may replace it.
        if (m_config.tcpPort == 0 || m_tcp->serverError() != QAbstractSocket::AddressInUseError ||
            !m_tcp->listen(m_config.tcpAddress, 0))
            throw std::runtime_error(QStringLiteral("companion endpoint: cannot listen on TCP port %1: %2")
                                         .arg(m_config.tcpPort)
                                         .arg(taken)
                                         .toStdString());
        qCWarning(lcCompanion) << "TCP port" << m_config.tcpPort << "is taken; listening on port"
                               << m_tcp->serverPort() << "instead";
    }
    m_discovery = new DiscoveryResponder(m_id, m_tcp->serverPort(), m_config.dateFormat, this, m_config.desktopId);
    if (!m_discovery->bind(m_config.discoveryPort)) {
        qCWarning(lcCompanion).noquote() << "discovery is off: cannot bind UDP port" << m_config.discoveryPort << ":"
                                         << m_discovery->errorString();
        // A null m_discovery is how discoveryPort() knows to report 0.
        delete m_discovery;
        m_discovery = nullptr;
    }
    watchBonds();
    qCInfo(lcCompanion) << "companion endpoint listening on TCP port" << tcpPort() << "discovery port"
                        << discoveryPort();
}

void EndpointServer::watchBonds() {
    // `lupWin --forget-companion` changes the bond file from another process: a companion forgotten
    // there must not keep a connection open here. The file is replaced by a rename, so its folder is
    // watched. Without a watch, a forgotten bond is still refused at its next message.
    if (!m_config.bonds) return;
    const QString folder = QFileInfo(m_config.bonds->path()).absolutePath();
    m_bondWatch = new QFileSystemWatcher(this);
    if (!m_bondWatch->addPath(folder)) {
        qCWarning(lcCompanion).noquote() << "cannot watch" << folder
                                         << "for forgotten companions; they are refused at their next message";
        return;
    }
    // The overload without an argument keeps the interval set in the constructor and restarts a
    // running timer. Changes to other files in the folder also lead here, at the cost of one extra
    // look.
    connect(m_bondWatch, &QFileSystemWatcher::directoryChanged, m_bondCheck, qOverload<>(&QTimer::start));
}

void EndpointServer::closeForgottenBonds() {
    // Collected into a separate list first, because closing a connection can change m_connections,
    // which must not happen while it is being walked.
    QList<EndpointConnection*> bonded;
    for (EndpointConnection* c : std::as_const(m_connections))
        if (!c->bondId().isEmpty() && c->isPaired()) bonded << c;
    if (bonded.isEmpty()) return;
    QList<DesktopBond> held;
    try {
        held = m_config.bonds->bonds();
    } catch (const std::exception& e) {
        // Left to the check at the next message, which refuses what cannot be read.
        qCWarning(lcCompanion).noquote() << "the bond file cannot be read:" << e.what();
        return;
    }
    for (EndpointConnection* c : std::as_const(bonded)) {
        const bool kept = std::any_of(held.cbegin(), held.cend(), [c](const DesktopBond& b) { return b.id == c->bondId(); });
        if (!kept) {
            qCInfo(lcCompanion) << "closing the connection of a forgotten companion from" << c->peer().toString();
            c->bondForgotten();
        }
    }
}

quint16 EndpointServer::tcpPort() const {
    return m_tcp->isListening() ? m_tcp->serverPort() : 0;
}

quint16 EndpointServer::discoveryPort() const {
    return m_discovery ? m_discovery->port() : 0;
}

void EndpointServer::acceptPending() {
    // Takes every socket already waiting, until null is returned. A socket turned away before a
    // connection takes it over must be aborted and deleted here.
    while (QTcpSocket* socket = m_tcp->nextPendingConnection()) {
        const QHostAddress peer = socket->peerAddress();
        if (peer.isNull()) {
            // Reset before it was accepted: the kernel no longer knows where it came from.
            logRefusal(QStringLiteral("gone before it was accepted"),
                       QStringLiteral("dropped a connection that was reset before it could be accepted (its "
                                      "address is no longer known)"));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        if (!isDirectlyConnected(peer)) {
            logRefusal(QStringLiteral("not a directly connected network"),
                       QStringLiteral("refused a connection from %1 (not a directly connected network)")
                           .arg(peer.toString()));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Built anew for each socket, since the previous turn may have added a connection or
        // evicted one.
        QList<AdmissionPolicy::Waiting> waiting;
        for (EndpointConnection* c : std::as_const(m_connections))
            if (c->countsAsUnpaired()) waiting.append({c, c->peer(), c->lastActivity()});
        const AdmissionPolicy::Decision decision = m_admission.admitUnpaired(peer, waiting);
        // A refused connection lingers to deliver its error, so it needs a free place there. With
        // a maximum of 64 and 64 lingering, it is aborted without a message; an admitted one is
        // not affected.
        if (!decision.admit && lingeringCount() >= m_maxLingering) {
            logRefusal(QStringLiteral("dropped: too many refused connections lingering"),
                       QStringLiteral("dropped a connection from %1 (too many connections)").arg(peer.toString()));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        if (decision.evict) {
            // The waiting connection idle longest makes room: holding slots open gains a stranger nothing.
            auto* evicted = static_cast<EndpointConnection*>(const_cast<void*>(decision.evict));
            evicted->refuse(protocol::ErrorCode::Busy,
                            QStringLiteral("made room for a newer connection; pair without pausing"));
        }
        auto* connection = new EndpointConnection(socket, *this);
        // Inserted even when about to be refused, and before refuse(), so that connectionClosed()
        // finds it whenever it ends.
        m_connections.insert(connection);
        if (!decision.admit)
            connection->refuse(protocol::ErrorCode::Busy,
                               QStringLiteral("too many connections waiting to pair from this address; try again "
                                              "shortly"));
    }
}

bool EndpointServer::roomForPaired() const {
    // A paired connection that is already closing does not count, so its place is free at once.
    const auto paired = std::count_if(m_connections.cbegin(), m_connections.cend(),
                                      [](const EndpointConnection* c) { return c->isPaired(); });
    return m_admission.admitPaired(static_cast<int>(paired));
}

// Has three outcomes: the key, nothing when no such bond is held, or BondsUnreadableError. Callers
// can thus tell a forgotten bond from a file that could not be read.
std::optional<QByteArray> EndpointServer::bondKey(QByteArrayView bondId) {
    if (!m_config.bonds) {
        if (!m_config.bondsTrouble.isEmpty()) throw BondsUnreadableError(m_config.bondsTrouble.toStdString());
        return std::nullopt;
    }
    try {
        if (auto bond = m_config.bonds->find(bondId)) return bond->key;
    } catch (const std::exception& e) {
        qCWarning(lcCompanion).noquote() << "the bond file cannot be read:" << e.what();
        throw BondsUnreadableError(e.what());
    }
    return std::nullopt;
}

bool EndpointServer::bondHeld(QByteArrayView bondId) {
    // Looks the bond up again on each call, so a bond removed meanwhile is noticed. It throws like
    // bondKey(), so false means not held, not unreadable.
    return bondKey(bondId).has_value();
}

void EndpointServer::bondUsed(QByteArrayView bondId) {
    try {
        if (m_config.bonds) m_config.bonds->touch(bondId);
    } catch (const std::exception& e) {
        // Only logged: failing to record the use does not end the connection.
        qCWarning(lcCompanion).noquote() << "the bond file cannot be written:" << e.what();
    }
}

std::optional<DesktopBond> EndpointServer::makeBond(const QString& name, const QHostAddress& peer, QString& error) {
    if (!m_config.bonds) {
        error = QStringLiteral("this desktop keeps no bonds");
        return std::nullopt;
    }
    try {
        const QString address = withoutV4Mapping(peer).toString();
        DesktopBond bond = m_config.bonds->make(name, address);
        qCInfo(lcCompanion).noquote() << "new companion bonded:" << bond.name << "from" << address;
        // Runs after this call has returned, so a slow or modal handler does not hold up the
        // answer to the companion. The name and address are copied because the bond itself is
        // returned.
        QTimer::singleShot(0, this, [this, name = bond.name, address] {
            if (m_owner.OnBonded) m_owner.OnBonded(name, address);
        });
        return bond;
    } catch (const std::exception& e) {
        qCWarning(lcCompanion).noquote() << "a bond cannot be stored:" << e.what();
        error = QStringLiteral("the desktop cannot store the bond");
        return std::nullopt;
    }
}

QByteArray EndpointServer::facts() const {
    // The last flag separates two empty cases: no lastList callback gives no list and false, while
    // a callback that has no list gives no list and true.
    return encodeFacts({m_config.desktopId, m_config.desktopName, m_config.dateFormat,
                        m_config.lastList ? m_config.lastList() : std::nullopt, bool(m_config.lastList)});
}

void EndpointServer::deliver(EndpointConnection* connection, Resource resource) {
    // Who sent it, for what the desktop keeps of its list: the bond's name, else the address.
    std::optional<DesktopBond> bond;
    try {
        if (m_config.bonds && !connection->bondId().isEmpty()) bond = m_config.bonds->find(connection->bondId());
    } catch (const std::exception& e) {
        qCWarning(lcCompanion).noquote() << "the bond file cannot be read:" << e.what();
    }
    resource.sender = bond ? bond->name
                           : QStringLiteral("%1 (paired by the code)").arg(withoutV4Mapping(connection->peer()).toString());
    m_queue.push_back({connection, std::move(resource)});
    // One timer is posted per resource; one that finds a delivery running or the queue empty does
    // nothing.
    QTimer::singleShot(0, this, &EndpointServer::deliverNext);
}

void EndpointServer::deliverNext() {
    // One resource at a time: a handler that shows a modal box runs a nested event loop, and a
    // second list must not be imported inside the first one's handler.
    if (m_delivering || m_queue.empty()) return;
    Pending pending = std::move(m_queue.front());
    // Removed before the handler runs, because a nested event loop may add to the queue meanwhile.
    m_queue.pop_front();
    m_delivering = true;

    auto replied = std::make_shared<bool>(false);
    // Becomes null if the connection is destroyed while the handler runs; the reply is then
    // dropped.
    const QPointer<EndpointConnection> connection = pending.connection;
    auto sendReply = [connection, replied](const Reply& reply) {
        // Copies of this function share the flag, so only the first reply counts.
        if (std::exchange(*replied, true)) return;
        if (connection) connection->sendReply(reply);
    };
    try {
        if (m_owner.OnResourceReceived) m_owner.OnResourceReceived(pending.resource, sendReply);
    } catch (const std::exception& e) {
        qCWarning(lcCompanion) << "the resource handler failed:" << e.what();
    } catch (...) {
        qCWarning(lcCompanion) << "the resource handler failed";
    }
    // Does nothing if the handler has replied. Otherwise, also when it threw or none is set, the
    // companion hears of the failure. A handler must therefore reply before it returns, as later
    // replies are ignored.
    sendReply({false, QStringLiteral("the desktop did not process the resource")});

    m_delivering = false;
    // A resource that arrived during the handler may have used up its timer while m_delivering was
    // true, so the next one has to be scheduled here.
    if (!m_queue.empty()) QTimer::singleShot(0, this, &EndpointServer::deliverNext);
}

void EndpointServer::connectionClosed(EndpointConnection* connection) {
    // The removal comes first, so the set is tested without this connection, and a repeated call
    // does not notify the owner twice.
    if (m_connections.remove(connection) && m_connections.isEmpty() && m_owner.OnConnectionsEnded)
        m_owner.OnConnectionsEnded();
}

int EndpointServer::lingeringCount() {
    // Entries turn null when their connection is destroyed; they are cleared out first so that
    // they take no place.
    std::erase_if(m_lingering, [](const QPointer<EndpointConnection>& c) { return !c; });
    return static_cast<int>(m_lingering.size());
}

void EndpointServer::lingering(EndpointConnection* connection) {
    m_lingering.push_back(connection);
    while (lingeringCount() > m_maxLingering) {
        const QPointer<EndpointConnection> oldest = m_lingering.front();
        // Taken off before dropNow(), because the object may outlive that call and would otherwise
        // keep the loop going. With a maximum of 4, a fifth arrival drops the first.
        m_lingering.pop_front();
        if (oldest) oldest->dropNow();
    }
}

} // namespace lup::companion
