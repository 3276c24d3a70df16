// The birthday-list text: splitting, reading in groups of three, writing.
#include "companion/ListText.h"

namespace lup::companion {

QStringList splitListFields(const QString& text) {
    if (text.isEmpty()) return {};
    return text.split(QLatin1Char(';'), Qt::KeepEmptyParts);
}

std::vector<ListEntry> readListEntries(const QStringList& fields) {
    std::vector<ListEntry> entries;
    const qsizetype n = fields.size();
    entries.reserve(size_t(n / 3));
    // i + 2 < n keeps a trailing group of two fields (n = 3k + 2) from reading past the end.
    for (qsizetype i = 0; i < n - 1 && i + 2 < n; i += 3)
        entries.push_back({fields[i], fields[i + 1], fields[i + 2]});
    return entries;
}

QString writeListText(const std::vector<ListEntry>& entries) {
    QString text;
    for (const ListEntry& e : entries) {
        text += e.name;
        text += QLatin1Char(';');
        text += e.birthday;
        text += QLatin1Char(';');
        text += e.noYear;
        text += QLatin1Char(';');
    }
    return text;
}

} // namespace lup::companion
