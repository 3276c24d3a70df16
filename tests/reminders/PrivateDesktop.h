// A private desktop for the notification tests: Xvfb, a session bus of our own and dunst on it,
// started by the test and stopped at its end; plus dunstctl and dbus-monitor to observe from outside.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace lup::reminders::testing {

class PrivateDesktop {
public:
    PrivateDesktop() = default;
    ~PrivateDesktop();
    PrivateDesktop(const PrivateDesktop&) = delete;
    PrivateDesktop& operator=(const PrivateDesktop&) = delete;

    // Starts the bus alone (withDunst false) or Xvfb, the bus and dunst. Empty on success, else why not.
    QString start(bool withDunst);
    QString busAddress() const { return m_busAddress; }
    // Ends dunst (the bus stays); the notification service is gone from the bus when it returns.
    void stopDunst();
    // Stops dunst in its tracks (SIGSTOP) or lets it go on (SIGCONT): a hung daemon that still owns
    // its name. Nothing here may ask dunst anything while it is suspended.
    void suspendDunst(bool suspended);
    // Kills dunst (SIGKILL), suspended or not: the daemon vanishes; returns once its name is gone.
    void killDunst();

    // dunstctl on our bus: its standard output, trimmed.
    QByteArray dunstctl(const QStringList& args) const;
    int displayedCount() const { return dunstctl({"count", "displayed"}).toInt(); }
    // Waits (up to 5 s, running the Qt event loop meanwhile) until dunst shows `count` toasts;
    // returns the last count seen.
    int waitForDisplayed(int count) const;
    // Every toast dunst has in its history (closed or expired), newest first.
    QJsonArray history() const;

    // dbus-monitor on Notify calls: the calls seen so far, each as its list of top-level argument
    // lines ("string \"x\"", "uint32 0", ...) followed by every nested line.
    QList<QStringList> notifyCalls();

private:
    QString startProcess(QProcess& p, const QString& program, const QStringList& args);
    // Waits (up to 5 s) until name has an owner on the bus, or none when owned is false.
    bool waitForName(const QString& name, bool owned = true) const;

    QTemporaryDir m_dir;
    QProcess m_xvfb, m_bus, m_dunst, m_monitor;
    QString m_display, m_busAddress;
    QByteArray m_monitorOutput;
};

} // namespace lup::reminders::testing
