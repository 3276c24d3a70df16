/*
 * Lets a companion find a desktop by UDP: one side sends a small JSON probe, the other answers
 * with a JSON announcement of its TCP port. Both kinds go through the same size and syntax check
 * before a member is read. The responder builds its announcement once and sends those same bytes
 * to each accepted probe, after checking that the sender is directly connected and that two
 * per-second limits have room.
 */
#include "companion/link/Discovery.h"

#include "companion/link/LocalNetwork.h"
#include "companion/link/Log.h"
#include "companion/link/Protocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QUdpSocket>

namespace lup::companion {

namespace {

// With 5 answers for each sender, it takes at least 40 busy senders to use up the 200.
constexpr int kMaxAnswersPerSecond = 200;
constexpr int kMaxAnswersPerSenderPerSecond = 5;

std::optional<QJsonObject> jsonObject(QByteArrayView datagram) {
    // The size is checked before the bytes are copied and parsed.
    if (datagram.isEmpty() || datagram.size() > protocol::kMaxDatagramBytes) return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(datagram.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    return doc.object();
}

} // namespace

QByteArray probeDatagram() {
    return QJsonDocument(QJsonObject{{"lup", "probe"}, {"version", protocol::kVersion}, {"group", protocol::group()}})
        .toJson(QJsonDocument::Compact);
}

bool isProbe(QByteArrayView datagram) {
    const auto object = jsonObject(datagram);
    if (!object || object->value("lup").toString() != QLatin1String("probe")) return false;
    const QJsonValue group = object->value("group");
    // A probe without a group is accepted, but one that names another group is not. Announcements
    // are stricter: parseAnnouncement() requires the group.
    return group.isUndefined() || group.toString() == protocol::group();
}

QByteArray announcementDatagram(const QString& id, quint16 tcpPort, const QString& dateFormat,
                                const QString& desktopId) {
    QJsonObject object{{"lup", "announce"},
                       {"version", protocol::kVersion},
                       {"text", protocol::presentationText()},
                       {"group", protocol::group()},
                       {"id", id},
                       {"port", tcpPort},
                       {"dateFormat", dateFormat}};
    // Both members go in together or not at all, so an announcement without a lasting id does not
    // offer version 2.
    if (!desktopId.isEmpty()) {
        object.insert("desktopId", desktopId);
        object.insert("links", QJsonArray{protocol::kVersion, protocol::kVersion2});
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<DiscoveredDesktop> parseAnnouncement(QByteArrayView datagram, const QHostAddress& from) {
    const auto object = jsonObject(datagram);
    if (!object || object->value("lup").toString() != QLatin1String("announce")) return std::nullopt;
    // A missing, non-numeric or fractional port reads as 0 and is refused below. The range check
    // must precede the cast to quint16, which would turn 65537 into 1.
    const int port = object->value("port").toInt(0);
    if (port < 1 || port > 65535 || object->value("group").toString() != protocol::group()) return std::nullopt;
    return DiscoveredDesktop{from,
                             static_cast<quint16>(port),
                             object->value("text").toString(),
                             object->value("group").toString(),
                             object->value("id").toString(),
                             object->value("dateFormat").toString(),
                             object->value("desktopId").toString()};
}

DiscoveryResponder::DiscoveryResponder(QString id, quint16 tcpPort, QString dateFormat, QObject* parent,
                                       const QString& desktopId)
    : QObject(parent), m_socket(new QUdpSocket(this)),
      m_announcement(announcementDatagram(id, tcpPort, dateFormat, desktopId)) {
    connect(m_socket, &QUdpSocket::readyRead, this, &DiscoveryResponder::answerPending);
    // The timer must be running before answerPending() asks for its elapsed time.
    m_window.start();
}

bool DiscoveryResponder::bind(quint16 port) {
    // Sharing lets another socket that also shares bind the same port. With port 0 the system
    // picks one, which port() then reports.
    return m_socket->bind(QHostAddress::AnyIPv4, port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint);
}

quint16 DiscoveryResponder::port() const {
    return m_socket->localPort();
}

QString DiscoveryResponder::errorString() const {
    return m_socket->errorString();
}

void DiscoveryResponder::answerPending() {
    // Drain the queue: Qt does not emit readyRead again while a datagram is left unread.
    while (m_socket->hasPendingDatagrams()) {
        // One byte over the limit is enough to make an oversized datagram fail the size check in
        // jsonObject(). Read at exactly the limit, it would be cut and could pass as a shorter
        // one.
        const QNetworkDatagram datagram = m_socket->receiveDatagram(protocol::kMaxDatagramBytes + 1);
        const QHostAddress sender = datagram.senderAddress();
        if (datagram.senderPort() <= 0 || !isProbe(datagram.data())) continue;
        if (!isDirectlyConnected(sender)) {
            qCDebug(lcCompanion) << "ignored a discovery probe from" << sender.toString() << "(not a local network)";
            continue;
        }
        // The window restarts with the first local probe that comes a second or more after the
        // last restart, and both counts start over together.
        if (m_window.elapsed() >= 1000) {
            m_window.restart();
            m_answersInWindow = 0;
            m_answersToSender.clear();
        }
        // This test must stay ahead of the lookup below, which inserts an entry for a new sender.
        // In this order the table holds at most 200 entries in a window.
        if (m_answersInWindow >= kMaxAnswersPerSecond) continue;
        int& toSender = m_answersToSender[withoutV4Mapping(sender).toString()]; // at most one entry per answer
        if (toSender >= kMaxAnswersPerSenderPerSecond) continue;
        ++toSender;
        ++m_answersInWindow;
        m_socket->writeDatagram(m_announcement, sender, static_cast<quint16>(datagram.senderPort()));
    }
}

} // namespace lup::companion
