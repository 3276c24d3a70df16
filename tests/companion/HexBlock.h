// Bytes as the worked examples of docs/companion-protocol.md show them: hex, 64 digits a line,
// indented by four spaces.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace lup::test {

inline QString wrapHex(const QByteArray& bytes) {
    const QByteArray hex = bytes.toHex();
    QStringList lines;
    for (qsizetype at = 0; at < hex.size(); at += 64)
        lines << "    " + QString::fromLatin1(hex.mid(at, 64));
    return lines.join('\n');
}

} // namespace lup::test
