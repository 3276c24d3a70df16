// The desktop's end of the companion link: answers discovery probes on UDP, pairs companions on TCP
// and hands every received resource to OnResourceReceived on the thread that owns the Endpoint.
#pragma once

#include "companion/link/ListStamp.h"
#include "companion/link/Resource.h"

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace lup::companion {

class DesktopBondStore;

struct EndpointConfig {
    QString pairingPassword;       // six ASCII digits; never logged
    int wrongCodes = 0;            // wrong codes weighed against it in earlier runs
    bool codePaused = false;       // an earlier run used up the budget and the code was not shown since
    quint16 tcpPort = 47811;       // 0: any free port (tests)
    quint16 discoveryPort = 47810; // 0: any free port (tests)
    QString dateFormat;            // the desktop's short date format, e.g. "d.m.y"
    QHostAddress tcpAddress = QHostAddress::Any;
    // Version 2: the desktop's lasting id (32 hex digits) and name, told to companions inside the
    // sealed channel, and where bonds are kept (none: companions cannot bond).
    QString desktopId;
    QString desktopName;
    std::shared_ptr<DesktopBondStore> bonds;
    // What the desktop last applied, stated in the Facts (none: the member is left out).
    std::function<std::optional<ListStamp>()> lastList;
    // Why `bonds` is missing when the bond file exists but cannot be used (empty otherwise): bonded
    // companions are then told that the desktop cannot check bonds, not that it does not know them.
    QString bondsTrouble;
};

// Bounds on unauthenticated, paired and idle peers and on code guessing; the defaults are what the
// application uses (see AdmissionPolicy).
struct EndpointLimits {
    // From accept until pairing has succeeded; renewed once when it passed while the desktop was
    // busy (an import), so that what the companion sent meanwhile is read first.
    std::chrono::milliseconds pairingDeadline{10'000};
    std::chrono::milliseconds idleTimeout{60'000};     // a paired connection with nothing to say
    int maxUnpairedConnections = 8;
    int maxUnpairedPerAddress = 2;
    int maxPairedConnections = 4;
    int codeFailureBudget = 10; // failed code pairings before a new code is drawn
    std::chrono::milliseconds codeRound{20'000}; // after a wrong code, the next one is weighed this much later
    std::chrono::milliseconds codeDraw{1'500};   // code attempts of one round are gathered this long, one drawn
};

// Monotonic time for the pairing rate limiter; tests inject their own.
using MonotonicClock = std::function<std::chrono::milliseconds()>;

class EndpointServer;

// All socket work is event-driven on the owning thread (no threads of its own); crypto work is
// bounded per frame, so the owning (UI) thread is never blocked for long.
class Endpoint : public QObject {
    Q_OBJECT
public:
    explicit Endpoint(EndpointConfig config, QObject* parent = nullptr);
    ~Endpoint() override;

    // Starts listening. A TCP port that is taken (another user's desktop on the same machine) is
    // replaced by a free one: tcpPort() then differs from the configured port. Throws
    // std::runtime_error with a clear message when no TCP port can be bound. The discovery port is
    // shared with other desktops on this machine (each gets broadcast probes); one that cannot be
    // bound is logged and leaves discoveryPort() at 0: the manual host:port path still works.
    void start();

    quint16 tcpPort() const;       // the port actually bound
    quint16 discoveryPort() const; // the port actually bound, 0 when discovery is off
    QString instanceId() const;    // new at every construction; sent in discovery answers
    QString desktopId() const;     // lasting, from the configuration

    // Before start(): tests shorten the deadlines and replace the admission policy's clock.
    void setLimits(const EndpointLimits& limits);
    void setClock(MonotonicClock clock);

    // For every resource from a paired companion, on the owning thread, one at a time. The handler
    // calls sendReply exactly once, as soon as the outcome is known; the reply is written out at
    // once, so it reaches the companion even while the handler still shows a modal box. A handler
    // that returns without calling it makes the endpoint reply "rejected" with a generic reason.
    std::function<void(const Resource&, std::function<void(const Reply&)> sendReply)> OnResourceReceived;

    // How the endpoint tells the user something: the handler hands the notice to the desktop and
    // calls `shown` once the user has been shown it. A `shown` dropped uncalled (every copy of it
    // destroyed) means the notice was never shown.
    using TellUser = std::function<void(std::function<void()> shown)>;

    // Called when failed code pairings used up their budget: the endpoint has drawn a new code
    // (pairingCode()) and weighs no code until codeShown() is called. Store the code and tell the
    // user; until a notice has been shown, the next code attempt asks again (one at a time).
    TellUser OnRepeatedPairingFailures;
    // Called whenever the code or its count of wrong codes changes (a wrong code, a new code), with what
    // has to be kept for the next start.
    std::function<void(const QString& code, int wrongCodes, bool paused)> OnCodeStateChanged;
    // Called when a companion paired by code has been given a bond: its name and address.
    std::function<void(const QString& name, const QString& address)> OnBonded;
    // Called when the last open connection has ended (a list answered, a burst of connections over):
    // the owner may give back memory it took meanwhile.
    std::function<void()> OnConnectionsEnded;

    // The code companions pair with now (it changes when wrong codes used up their budget).
    QString pairingCode() const;
    // The user has opened the window that shows the code: a code that was guessed at is drawn afresh
    // (pairingCode() changes), and a paused code pairing resumes. Call it before showing the code.
    void codeShown();

private:
    std::unique_ptr<EndpointServer> m_server;
};

} // namespace lup::companion
