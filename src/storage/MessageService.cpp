#include "storage/MessageService.h"

#include <cstdio>

namespace lup::storage {

void StderrMessageService::ShowMessage(const QString& text) {
    QString line = text;
    // One message is one log line: every kind of line break is written as the two characters \n.
    line.replace(QLatin1String("\r\n"), QLatin1String("\\n"));
    line.replace(QLatin1Char('\r'), QLatin1String("\\n"));
    line.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    const QByteArray utf8 = QByteArrayLiteral("lupWin: ") + line.toUtf8() + '\n';
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stderr);
    std::fflush(stderr);
}

} // namespace lup::storage
