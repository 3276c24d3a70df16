// One running lupWin per database: a lock file and a local socket in $XDG_RUNTIME_DIR (otherwise the
// settings folder), both named after a hash of the database path. A later start asks the running one
// to open its settings window, or its window of the coming birthdays.
#pragma once

#include "storage/DbPath.h"

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace lup::shell {

// The line a second start prints on stdout.
inline constexpr const char* kAlreadyRunningLine = "lupWin: already running; its settings window is opening";
// The line a second start with --upcoming prints on stdout.
inline constexpr const char* kAlreadyRunningUpcomingLine =
    "lupWin: already running; its window of the coming birthdays is opening";

// "lupWin-" and the first 16 hex digits of the SHA-256 of the database's absolute path.
QString instanceName(const QString& databasePath);

// $XDG_RUNTIME_DIR when it is an absolute path of an existing folder; otherwise the settings folder
// ($XDG_CONFIG_HOME/Tar!velin, or $HOME/.config/Tar!velin, or the relative Tar!velin).
QString instanceFolder(const storage::EnvLookup& env = storage::processEnvironment());

class SingleInstance : public QObject {
    Q_OBJECT
public:
    SingleInstance(const QString& databasePath, const QString& folder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock; when it is free, listens on the socket and returns true. False when another
    // process holds it. Throws std::runtime_error when the lock file or the socket cannot be made.
    bool tryBecomeFirst();

    enum class Request { OpenSettings, OpenUpcoming };

    // As a later start: asks the process holding the lock to open a window. True when it confirmed
    // within timeoutMs.
    bool askRunning(Request request, int timeoutMs = 10000);
    bool askRunningToOpenSettings(int timeoutMs = 10000) { return askRunning(Request::OpenSettings, timeoutMs); }

    QString lockPath() const { return m_lockPath; }
    QString socketPath() const { return m_socketPath; }

signals:
    // A later start asked for the settings window (delivered on the event loop).
    void settingsRequested();
    // A later start asked for the window of the coming birthdays.
    void upcomingRequested();

private:
    void onNewConnection();

    QString m_lockPath;
    QString m_socketPath;
    int m_lockFd = -1;
    QLocalServer m_server;
};

} // namespace lup::shell
