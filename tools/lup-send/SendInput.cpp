// The list lup-send sends (see SendInput.h).
#include "SendInput.h"

#include "SendOptions.h"

#include <QFile>

namespace lup::send {

// Reads a list or a config from a file or standard input in blocks of up to 64 KiB, and turns open
// and read failures into UsageError. Trimming is a separate step, so that a caller can also take
// the bytes as they are.
QByteArray readInput(const QString& path, qint64 maxBytes) {
    QFile file;
    const bool stdinput = path == QLatin1String("-");
    const QString shown = stdinput ? QStringLiteral("standard input") : path;
    const bool opened =
        stdinput ? file.open(stdin, QIODevice::ReadOnly) : (file.setFileName(path), file.open(QIODevice::ReadOnly));
    if (!opened) throw UsageError(QStringLiteral("cannot read %1: %2").arg(shown, file.errorString()).toStdString());

    QByteArray data;
    char buffer[64 * 1024];
    for (;;) {
        const qint64 n = file.read(buffer, sizeof buffer);
        if (n < 0) throw UsageError(QStringLiteral("cannot read %1: %2").arg(shown, file.errorString()).toStdString());
        if (n == 0) break;
        // Checked before the append, so data never grows past maxBytes; exactly maxBytes still
        // passes.
        if (data.size() + n > maxBytes)
            throw UsageError(QStringLiteral("%1 is larger than %2 bytes, the most a desktop takes")
                                 .arg(shown)
                                 .arg(maxBytes)
                                 .toStdString());
        data.append(buffer, n);
    }
    return data;
}

// "\r\n" is tried first, since it ends in "\n" too and would otherwise leave its "\r" behind.
// "a\n\n" becomes "a\n".
QByteArray withoutTrailingLineBreak(QByteArray data) {
    if (data.endsWith("\r\n"))
        data.chop(2);
    else if (data.endsWith('\n'))
        data.chop(1);
    return data;
}

} // namespace lup::send
