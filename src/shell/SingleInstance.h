// One running lupWin per database: a lock file and a local socket in $XDG_RUNTIME_DIR (otherwise the
// settings folder), both named after a hash of the database path. A later start asks the running one
// to open its settings window.
#pragma once

#include "storage/DbPath.h"

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace lup::shell {

// The line a second start prints on stdout.
inline constexpr const char* kAlreadyRunningLine = "lupWin: already running; its settings window is opening";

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

    // As a later start: asks the process holding the lock to open its settings window. True when it
    // confirmed within timeoutMs.
    bool askRunningToOpenSettings(int timeoutMs = 10000);

    QString lockPath() const { return m_lockPath; }
    QString socketPath() const { return m_socketPath; }

signals:
    // A later start asked for the settings window (delivered on the event loop).
    void settingsRequested();

private:
    void onNewConnection();

    QString m_lockPath;
    QString m_socketPath;
    int m_lockFd = -1;
    QLocalServer m_server;
};

} // namespace lup::shell
