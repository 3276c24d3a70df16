// Discovery datagrams: a companion's probe and the desktop's announcement (JSON in UTF-8), and the
// UDP responder that answers probes from directly connected peers.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <optional>

class QUdpSocket;

namespace lup::companion {

struct DiscoveredDesktop {
    QHostAddress host; // where the answer came from
    quint16 port = 0;  // the desktop's TCP port
    QString text;      // presentation text, "com.Tarvelin.lup"
    QString group;     // "com.Tarvelin.lup"
    QString id;        // new at every start of the desktop
    QString dateFormat; // not to be trusted: anyone on the network can send an announcement
    QString desktopId;  // lasting id of a version 2 desktop (empty from version 1); only finds a bond
};

QByteArray probeDatagram();
bool isProbe(QByteArrayView datagram);
QByteArray announcementDatagram(const QString& id, quint16 tcpPort, const QString& dateFormat,
                                const QString& desktopId = {});
std::optional<DiscoveredDesktop> parseAnnouncement(QByteArrayView datagram, const QHostAddress& from);

class DiscoveryResponder : public QObject {
public:
    DiscoveryResponder(QString id, quint16 tcpPort, QString dateFormat, QObject* parent = nullptr,
                       const QString& desktopId = {});
    // Binds the UDP port on every IPv4 address; false when it cannot (errorString() tells why).
    bool bind(quint16 port);
    quint16 port() const;
    QString errorString() const;

private:
    void answerPending();

    QUdpSocket* m_socket;
    QByteArray m_announcement;
    // Answers are capped per second for each sender, so that one host's probes cannot use up the
    // answers others need, and overall, so that probes with forged senders cannot make a flood.
    QElapsedTimer m_window;
    int m_answersInWindow = 0;
    QHash<QString, int> m_answersToSender;
};

} // namespace lup::companion
