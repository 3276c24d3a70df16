// The companion link's settings file, $XDG_CONFIG_HOME/Tar!velin/lup.conf, section [companion]:
// the six-digit pairing password (drawn and written on first start) and the optional TCP port.
#pragma once

#include "storage/DbPath.h"

#include <QString>
#include <QtGlobal>

namespace lup::companion {

inline constexpr quint16 kDefaultCompanionPort = 47811;

struct CompanionSettings {
    QString pairingPassword; // exactly six ASCII digits; never log it
    quint16 port = kDefaultCompanionPort;
    int wrongCodes = 0;      // wrong codes weighed against this password so far (WrongCodes)
    bool codePaused = false; // the budget of wrong codes ran out; no code is weighed until shown (CodePaused)
};

// What the endpoint keeps of its code between starts, so that a start gives a guesser nothing.
struct PairingState {
    QString code;
    int wrongCodes = 0;
    bool paused = false;
};

// $XDG_CONFIG_HOME/Tar!velin/lup.conf when XDG_CONFIG_HOME is absolute, otherwise
// $HOME/.config/Tar!velin/lup.conf, and the relative Tar!velin/lup.conf with neither.
QString companionSettingsPath(const storage::EnvLookup& env = storage::processEnvironment());

// Reads the settings file at its place; a missing file or a missing PairingPassword gets a password
// drawn from the CSPRNG, written atomically (temporary file + rename) with mode 0600. A file that is
// present but malformed (password not six digits, Port not 1-65535, a key given twice, unreadable)
// is left as it is and std::runtime_error says what is wrong, never with the password in it; the
// companion endpoint then stays off.
CompanionSettings loadOrCreateCompanionSettings(const storage::EnvLookup& env = storage::processEnvironment());
CompanionSettings loadOrCreateCompanionSettingsAt(const QString& path);

// Replaces PairingPassword in the file (atomically, mode 0600), keeping every other line; used when
// the endpoint drew a new code after repeated wrong ones. Throws std::runtime_error naming the file.
void storePairingPasswordAt(const QString& path, const QString& password);
// The same with the count of wrong codes and the pause (WrongCodes, CodePaused; left out when 0).
void storePairingStateAt(const QString& path, const PairingState& state);

} // namespace lup::companion
