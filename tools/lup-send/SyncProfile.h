// The profiles of lup-send sync: $XDG_CONFIG_HOME/lup-send/sync.conf, one [section] a profile,
// "key = value" lines naming where the birthdays come from and where they go.
#pragma once

#include "SendOptions.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace lup::send {

struct SyncProfile {
    QString name;
    QString source; // https://... or carddav:anna@example.org (CardDAV), or a vCard file or folder
    QString user;   // CardDAV user; default: the e-mail address of a carddav: source; empty: no login
    QString password = QStringLiteral("keyring"); // keyring, file:PATH or env:NAME
    QStringList books;                            // CardDAV books by name; empty: all
    QString fingerprint;                          // a pinned server certificate (sha256:...)
    QString desktop;                              // HOST[:PORT]; empty: discovery
    quint16 discoveryPort = 47810;
    std::optional<DateFormat> dateFormat; // default: the format the desktop announces
    bool distinctNames = false;
    QString code = QStringLiteral("env:LUP_PAIRING_CODE"); // the desktop's pairing code: file:PATH, env:NAME or keyring

    bool isCardDav() const;
    QString location() const;   // the CardDAV address without "carddav:"
    QString keyringKey() const; // the key of the CardDAV password in the keyring: user@host
};

// $XDG_CONFIG_HOME/lup-send/sync.conf (else ~/.config/...).
QString defaultSyncConfigPath();
// $XDG_STATE_HOME/lup-send (else ~/.local/state/lup-send): what the last runs read and sent.
QString syncStateFolder();

// Throws UsageError naming the file and line for anything it does not understand.
std::vector<SyncProfile> parseSyncConfig(const QByteArray& text, const QString& fileName);

} // namespace lup::send
