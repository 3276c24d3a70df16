// Small private files of the companion link (bonds): read with a size bound, replaced atomically
// with mode 0600, and changed under an exclusive lock so that two processes (the running desktop and
// `lupWin --forget-companion`, or two lup-send runs) never lose each other's change.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace lup::companion {

// The whole file; nullopt when it does not exist. Throws std::runtime_error naming the file when it
// cannot be read or is larger than maxBytes.
std::optional<QByteArray> readPrivateFile(const QString& path, qint64 maxBytes);

// Writes content under a temporary name beside path (mode 0600, synced), then renames it over path.
// Makes the folder (mode 0700) when it is missing. Throws std::runtime_error naming the file.
void writePrivateFile(const QString& path, const QByteArray& content);

// Runs change(current content or nullopt) while holding an exclusive lock on path + ".lock"; when it
// returns a value, that becomes the file's content. Throws what change throws, or std::runtime_error.
void changePrivateFile(const QString& path, qint64 maxBytes,
                       const std::function<std::optional<QByteArray>(const std::optional<QByteArray>&)>& change);

} // namespace lup::companion
