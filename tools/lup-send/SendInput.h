// The list lup-send sends: read from a file or standard input with a hard size bound, one
// trailing line break removed.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdio>

namespace lup::send {

inline constexpr qint64 kMaxInputBytes = 16 * 1024 * 1024;

// path "-" reads standard input. Throws UsageError when the input cannot be read or is larger
// than maxBytes (read no further than one byte past the bound).
QByteArray readInput(const QString& path, qint64 maxBytes = kMaxInputBytes);

// Removes one "\n" (or "\r\n") at the end, if there is one.
QByteArray withoutTrailingLineBreak(QByteArray data);

} // namespace lup::send
