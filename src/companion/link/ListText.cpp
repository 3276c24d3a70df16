// The birthday-list text: splitting, reading in groups of three, writing.
#include "companion/link/ListText.h"

namespace lup::companion {

// Without the check for an empty text, split() would give one empty field rather than none. "a;b;"
// gives three fields: "a", "b" and an empty one.
QStringList splitListFields(const QString& text) {
    if (text.isEmpty()) return {};
    return text.split(QLatin1Char(';'), Qt::KeepEmptyParts);
}

std::vector<ListEntry> readListEntries(const QStringList& fields) {
    std::vector<ListEntry> entries;
    const qsizetype n = fields.size();
    // One entry per full group, so 7 fields reserve room for 2 entries and the seventh field is
    // left over.
    entries.reserve(size_t(n / 3));
    // i + 2 < n keeps a trailing group of two fields (n = 3k + 2) from reading past the end.
    for (qsizetype i = 0; i < n - 1 && i + 2 < n; i += 3)
        entries.push_back({fields[i], fields[i + 1], fields[i + 2]});
    return entries;
}

// "A;1.5.;0;" has three separators and so splits into four fields. The fourth, empty one is the
// lone field that readListEntries() ignores, so a written list reads back as the same entries.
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

std::vector<ListEntry> unreadableBirthdays(const std::vector<ListEntry>& entries,
                                           const std::function<bool(const QString&)>& readable) {
    std::vector<ListEntry> out;
    for (const ListEntry& entry : entries)
        if (!entry.birthday.isEmpty() && !readable(entry.birthday)) out.push_back(entry);
    return out;
}

QString unreadableBirthdaysReason(const std::vector<ListEntry>& unreadable, const QString& dateFormat) {
    // With 7 unreadable birthdays, five are quoted and " and 2 more" follows.
    constexpr size_t kNamed = 5;
    QStringList named;
    for (size_t i = 0; i < unreadable.size() && i < kNamed; ++i)
        named << QStringLiteral("%1 (\"%2\")").arg(unreadable[i].name.left(60), unreadable[i].birthday.left(30));
    // The texts that come from outside go in last and through one arg() call, which replaces both
    // places in a single pass, so a "%1" within a name is not taken for a place to fill.
    QString text = QStringLiteral("%1 birthday%2 cannot be read in the desktop's date format %3: %4")
                       .arg(unreadable.size())
                       .arg(unreadable.size() == 1 ? QString() : QStringLiteral("s"))
                       .arg(dateFormat, named.join(QStringLiteral(", ")));
    if (unreadable.size() > kNamed) text += QStringLiteral(" and %1 more").arg(unreadable.size() - kNamed);
    return text;
}

} // namespace lup::companion
