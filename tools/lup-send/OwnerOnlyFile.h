// Files only their owner may read: the sync state (it holds names and birthdays) and the files of
// secrets. Writing replaces the file whole (a temporary file of a unique name and mode 0600, then rename); reading a
// secret refuses a file that others may read.
#pragma once

#include <QByteArray>
#include <QString>

namespace lup::send {

// Creates missing folders with mode 0700. Throws std::runtime_error naming the file.
void writePrivateFile(const QString& path, const QByteArray& data);

// Throws std::runtime_error when the file cannot be read, is larger than limitBytes, or when group or
// others have any access to it ("chmod 600 FILE").
QByteArray readSecretFile(const QString& path, qint64 limitBytes = 4096);

} // namespace lup::send
