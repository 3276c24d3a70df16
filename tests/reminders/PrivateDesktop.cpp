// Starting and stopping the private desktop of the notification tests.
#include "PrivateDesktop.h"

#include "support/RequiredTools.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>
#include <csignal>

namespace lup::reminders::testing {

namespace {

// Runs the desktop as child processes and hands facts from one to the next: the bus prints its
// address, Xvfb its display number, and both reach later children through their environment.
// start() comes first, because the probes find the bus through m_busAddress. Questions to the bus
// or dunst go through short-lived command-line tools whose output is parsed, and the waits poll
// against a deadline. Start-up errors travel as text, where an empty string means success.
const char* kBusConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// No timeout, so toasts stay until closed; markup on, so dunst announces body-markup.
const char* kDunstConfig = "[global]\n    font = Monospace 8\n    markup = full\n"
                           "[urgency_low]\n    timeout = 0\n[urgency_normal]\n    timeout = 0\n"
                           "[urgency_critical]\n    timeout = 0\n";

// WriteOnly empties an existing file first. The file is closed on return, so a child started
// afterwards reads the full text.
bool writeFile(const QString& path, const QByteArray& text) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// Reads the first line the process writes on stdout (up to 5 s).
QByteArray firstLine(QProcess& p) {
    QElapsedTimer t;
    t.start();
    // The 100 ms slices let the loop notice a process that exits without printing, instead of
    // waiting out the full 5 s.
    while (!p.canReadLine() && t.elapsed() < 5000 && p.state() != QProcess::NotRunning)
        p.waitForReadyRead(100);
    // A complete line is still returned if the process has ended meanwhile; a line without its
    // newline counts as nothing.
    return p.canReadLine() ? p.readLine().trimmed() : QByteArray();
}

// Asks with SIGTERM, then forces with SIGKILL after 3 s. A process that was not started counts as
// NotRunning, so the destructor can call this however far start() got.
void stop(QProcess& p) {
    if (p.state() == QProcess::NotRunning) return;
    p.terminate();
    if (!p.waitForFinished(3000)) {
        p.kill();
        p.waitForFinished(3000);
    }
}

} // namespace

PrivateDesktop::~PrivateDesktop() {
    // A suspended process does not act on SIGTERM until it is continued; without this, stop()
    // would wait 3 s and then kill it. The clients go before the bus and the X server they are
    // connected to.
    if (m_dunst.state() != QProcess::NotRunning) ::kill(pid_t(m_dunst.processId()), SIGCONT);
    stop(m_monitor);
    stop(m_dunst);
    stop(m_bus);
    stop(m_xvfb);
}

QString PrivateDesktop::startProcess(QProcess& p, const QString& program, const QStringList& args) {
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) return program + " is not installed";
    p.start(path, args);
    // Started means only that the program is executing, not that it is ready, so start() waits
    // separately for a printed line or an owned bus name.
    if (!p.waitForStarted(5000)) return program + " did not start";
    return {};
}

QString PrivateDesktop::start(bool withDunst) {
    using lup::test::missingTools;
    // dunstctl asks dunst through busctl.
    if (const std::string missing =
            withDunst ? missingTools({{"dbus-daemon", "dbus"}, {"dbus-monitor", "dbus-bin"}, {"dbus-send", "dbus-bin"},
                                      {"Xvfb", "xvfb"}, {"dunst", "dunst"}, {"dunstctl", "dunst"}, {"busctl", "systemd"}})
                      : missingTools({{"dbus-daemon", "dbus"}, {"dbus-monitor", "dbus-bin"}, {"dbus-send", "dbus-bin"}});
        !missing.empty())
        return QString::fromStdString(missing);
    if (!m_dir.isValid()) return "no temporary folder";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

    // %1 becomes the temporary folder, so the bus puts its socket there.
    if (!writeFile(m_dir.filePath("bus.conf"), QString::fromLatin1(kBusConfig).arg(m_dir.path()).toUtf8()))
        return "cannot write the bus configuration";
    m_bus.setProcessChannelMode(QProcess::SeparateChannels);
    // --nofork keeps the daemon our direct child, so that stop() reaches it; --print-address=1
    // sends the address to stdout, where firstLine() reads it.
    if (auto e = startProcess(m_bus, "dbus-daemon",
                              {"--config-file=" + m_dir.filePath("bus.conf"), "--nofork", "--print-address=1"});
        !e.isEmpty())
        return e;
    m_busAddress = QString::fromUtf8(firstLine(m_bus));
    if (m_busAddress.isEmpty()) return "dbus-daemon printed no address";
    env.insert("DBUS_SESSION_BUS_ADDRESS", m_busAddress);

    m_monitor.setProcessEnvironment(env);
    if (auto e =
            startProcess(m_monitor, "dbus-monitor",
                         {"--session", "type='method_call',interface='org.freedesktop.Notifications',member='Notify'"});
        !e.isEmpty())
        return e;
    // dbus-monitor is listening once it has printed its own NameAcquired/NameLost lines.
    firstLine(m_monitor);

    if (!withDunst) return {};

    // With -displayfd 1 Xvfb picks a free display itself and prints its number, so parallel runs
    // do not collide. A printed 99 becomes DISPLAY=:99 below.
    if (auto e = startProcess(m_xvfb, "Xvfb", {"-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp"});
        !e.isEmpty())
        return e;
    m_display = QString::fromUtf8(firstLine(m_xvfb));
    if (m_display.isEmpty()) return "Xvfb printed no display";
    env.insert("DISPLAY", ":" + m_display);

    if (!writeFile(m_dir.filePath("dunstrc"), kDunstConfig)) return "cannot write the dunst configuration";
    m_dunst.setProcessEnvironment(env);
    m_dunst.setProcessChannelMode(QProcess::MergedChannels);
    m_dunst.setStandardOutputFile(m_dir.filePath("dunst.log"));
    if (auto e = startProcess(m_dunst, "dunst", {"-config", m_dir.filePath("dunstrc")}); !e.isEmpty()) return e;
    // The process runs before it has registered on the bus; a notification sent earlier would find
    // no service.
    if (!waitForName("org.freedesktop.Notifications")) return "dunst did not take the notification service";
    return {};
}

void PrivateDesktop::stopDunst() {
    stop(m_dunst);
    waitForName("org.freedesktop.Notifications", false);
}

void PrivateDesktop::suspendDunst(bool suspended) {
    // Without a process, processId() is 0, and kill(0, ...) would signal the whole process group,
    // the test included.
    if (m_dunst.state() != QProcess::NotRunning) ::kill(pid_t(m_dunst.processId()), suspended ? SIGSTOP : SIGCONT);
}

void PrivateDesktop::killDunst() {
    if (m_dunst.state() == QProcess::NotRunning) return;
    // SIGKILL also ends a stopped process, so no SIGCONT is needed first.
    m_dunst.kill();
    m_dunst.waitForFinished(3000);
    waitForName("org.freedesktop.Notifications", false);
}

// Asks the bus daemon, not dunst, so the answer comes even while dunst is suspended. A failed
// dbus-send prints neither boolean and counts as not yet.
bool PrivateDesktop::waitForName(const QString& name, bool owned) const {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 5000) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", m_busAddress);
        p.setProcessEnvironment(env);
        p.start("dbus-send", {"--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                              "org.freedesktop.DBus.NameHasOwner", "string:" + name});
        p.waitForFinished(3000);
        if (p.readAllStandardOutput().contains(owned ? "boolean true" : "boolean false")) return true;
        QThread::msleep(50);
    }
    return false;
}

QByteArray PrivateDesktop::dunstctl(const QStringList& args) const {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", m_busAddress);
    p.setProcessEnvironment(env);
    p.start("dunstctl", args);
    p.waitForFinished(5000);
    return p.readAllStandardOutput().trimmed();
}

int PrivateDesktop::waitForDisplayed(int count) const {
    QElapsedTimer t;
    t.start();
    int seen = displayedCount();
    // A count that is already right returns without waiting. On timeout the caller gets the real
    // number, so its comparison shows what was displayed.
    while (seen != count && t.elapsed() < 5000) {
        // The centre under test sends its queue as answers come in through the event loop.
        QEventLoop loop;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
        seen = displayedCount();
    }
    return seen;
}

QJsonArray PrivateDesktop::history() const {
    const QJsonDocument doc = QJsonDocument::fromJson(dunstctl({"history"}));
    // The list sits inside an outer array under "data". Unreadable output falls through each step
    // to an empty array.
    return doc.object().value("data").toArray().at(0).toArray();
}

QList<QStringList> PrivateDesktop::notifyCalls() {
    m_monitor.waitForReadyRead(200);
    // Output is kept and parsed from the start on each call, so a message split over two reads
    // comes out whole and earlier calls stay in the result.
    m_monitorOutput += m_monitor.readAllStandardOutput();
    QList<QStringList> calls;
    bool inNotify = false;
    for (const QByteArray& line : m_monitorOutput.split('\n')) {
        if (!line.startsWith(' ')) { // a message header (or a blank line)
            // Headers start at the left edge and arguments are indented. Other messages, such as
            // the bus's own signals, switch collecting off until the next Notify header.
            inNotify = line.startsWith("method call") && line.contains("member=Notify");
            if (inNotify) calls.append(QStringList());
            continue;
        }
        if (inNotify) calls.last().append(QString::fromUtf8(line));
    }
    return calls;
}

} // namespace lup::reminders::testing
