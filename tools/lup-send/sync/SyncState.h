// What lup-send sync keeps between runs, in $XDG_STATE_HOME/lup-send/ (mode 0600): for each profile
// the persons of its last good read (a profile whose source fails keeps them in the list) and the
// warnings last told; for each desktop the list last sent there and the fingerprint of its text.
#pragma once

#include "sources/Person.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace lup::send {

// The list last sent to one desktop: to which desktop setting, and the fingerprint of its text,
// which the desktop states for the list it holds.
struct Sent {
    QString desktop;
    std::vector<Person> persons;
    QString sha256;
};

// nullopt when the file is missing or not of this form.
std::optional<Sent> loadSent(const QString& path);
void saveSent(const QString& path, const Sent& sent); // throws std::runtime_error

std::optional<std::vector<Person>> loadPersons(const QString& path);
void savePersons(const QString& path, const std::vector<Person>& persons); // throws std::runtime_error

QStringList loadLines(const QString& path); // empty when missing
void saveLines(const QString& path, const QStringList& lines); // throws std::runtime_error

// The file name (without folder) of what was sent to a desktop setting: "desktop-" and 16 hex digits
// of its hash, the same for every profile that names the same desktop.
QString sentFileName(const QString& desktop, quint16 discoveryPort);

} // namespace lup::send
