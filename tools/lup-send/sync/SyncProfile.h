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
    // https://... or carddav:anna@example.org (CardDAV), or a vCard file or folder; several of them
    // separated by commas, all read into the profile's persons.
    QString source;
    QString user;   // CardDAV user; default: the e-mail address of a carddav: source; empty: no login
    QString password = QStringLiteral("keyring"); // keyring, file:PATH or env:NAME
    QStringList books;                            // CardDAV books by name; empty: all
    QString fingerprint;                          // a pinned server certificate (sha256:...)
    QString desktop;                              // HOST[:PORT]; empty: discovery
    quint16 discoveryPort = 47810;
    std::optional<DateFormat> dateFormat; // default: the format the desktop announces
    bool distinctNames = false;
    int idleTimeoutS = 120;   // an answer without a byte for so long: the server counts as unreachable
    int answerTimeoutS = 600; // one answer from request to last byte, however slowly it comes
    QString code = QStringLiteral("env:LUP_PAIRING_CODE"); // the desktop's pairing code: file:PATH, env:NAME or keyring

    QStringList sources() const; // source cut at its commas, blanks around each removed
    bool isCardDav() const;      // whether a source is a CardDAV address
    // Of one source: whether it is a CardDAV address, that address without "carddav:", and the key of
    // the CardDAV password in the keyring, user@host. Without an argument: the first CardDAV source.
    static bool isCardDav(const QString& source);
    static QString location(const QString& source);
    QString location() const;
    QString keyringKey(const QString& source) const;
    QString keyringKey() const;
};

// $XDG_CONFIG_HOME/lup-send/sync.conf (else ~/.config/...).
QString defaultSyncConfigPath();
// $XDG_STATE_HOME/lup-send (else ~/.local/state/lup-send): what the last runs read and sent.
QString syncStateFolder();

// Throws UsageError naming the file and line for anything it does not understand.
std::vector<SyncProfile> parseSyncConfig(const QByteArray& text, const QString& fileName);

} // namespace lup::send
