// Bonds of the companion link: after one pairing by code, the desktop and the companion share a bond
// id and a random 32-byte key, and later connections prove the key instead of a code.
// The desktop keeps its bonds (and its own lasting id) in a private file beside lup.conf; a companion
// such as lup-send keeps one private file per desktop. Both files are mode 0600 and replaced atomically
// under a lock, so the running desktop and `lupWin --forget-companion` never undo each other's change.
#pragma once

#include "storage/DbPath.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace lup::companion {

struct DesktopBond {
    QByteArray id;   // 16 random bytes
    QByteArray key;  // 32 random bytes; never logged or shown
    QString name;    // what the companion calls itself
    QString address; // where it paired from
    QDateTime made;  // UTC
    QDateTime lastUsed;
    ~DesktopBond(); // wipes the key
};

class DesktopBondStore {
public:
    static constexpr int kMaxBonds = 32; // beyond this, the bond used least recently is dropped

    explicit DesktopBondStore(QString path);
    // companions.json beside lup.conf.
    static QString defaultPath(const storage::EnvLookup& env = storage::processEnvironment());
    const QString& path() const { return m_path; }

    // The desktop's lasting id (16 random bytes as 32 hex digits), drawn and stored on first use.
    QString desktopId();
    // Every method reads the file afresh, so a bond forgotten by another process is gone at once.
    // Reading or writing errors throw std::runtime_error naming the file.
    QList<DesktopBond> bonds() const;
    std::optional<DesktopBond> find(QByteArrayView id) const;
    DesktopBond make(const QString& name, const QString& address);
    void touch(QByteArrayView id); // lastUsed = now; nothing when the bond is gone
    // Removes the bonds of that name ("all": every bond); returns how many were removed.
    int forget(const QString& nameOrAll);
    // A warning when other users may read the file (it holds every bond's key), as for lup.conf;
    // empty when they may not or the file does not exist.
    QString exposureWarning() const;

private:
    QString m_path;
};

// A companion's bond with one desktop.
struct CompanionBond {
    QString desktopId;   // the desktop's lasting id, 32 hex digits, as told inside the channel
    QString desktopName; // as told inside the channel
    QString host;        // where the desktop was last reached
    quint16 port = 0;
    QByteArray bondId; // 16 bytes
    QByteArray key;    // 32 bytes; never logged or shown
    ~CompanionBond(); // wipes the key
};

class CompanionBondStore {
public:
    explicit CompanionBondStore(QString folder);
    // $XDG_CONFIG_HOME/lup-send (absolute), else $HOME/.config/lup-send.
    static QString defaultFolder(const storage::EnvLookup& env = storage::processEnvironment());
    const QString& folder() const { return m_folder; }

    std::optional<CompanionBond> forDesktop(const QString& desktopId) const;
    // The bond last used with a desktop at host:port.
    std::optional<CompanionBond> forAddress(const QString& host, quint16 port) const;
    QList<CompanionBond> all() const;
    void store(const CompanionBond& bond); // replaces the desktop's bond
    bool forget(const QString& desktopId);

    // A desktop id is 32 lower-case hex digits; nothing else ever names a file.
    static bool isDesktopId(const QString& text);

private:
    QString fileFor(const QString& desktopId) const;
    QString m_folder;
};

} // namespace lup::companion
