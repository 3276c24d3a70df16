// The birthday-list text: ";"-separated fields, read in groups of three (name, birthday, NoYear).
// Splitting and reading for the import, and writing for companions such as lup-send.
#pragma once

#include <functional>

#include <QString>
#include <QStringList>
#include <vector>

namespace lup::companion {

struct ListEntry {
    QString name;
    QString birthday;
    QString noYear; // "1" when the year of birth is not given, "0" (or "") otherwise

    bool operator==(const ListEntry&) const = default;
};

// Cuts the text at every ";": k separators give k + 1 fields, empty ones included; nothing is
// trimmed. An empty text has no fields at all.
QStringList splitListFields(const QString& text);

// Groups of three starting at fields 0, 3, 6, ...; a group starting at field i is read while
// i < n - 1. A lone field after the last group is ignored, and so is a final group of two fields,
// which lies outside the format.
std::vector<ListEntry> readListEntries(const QStringList& fields);

// The entries whose (non-empty) birthday `readable` refuses; an empty birthday is skipped by the scan
// and not counted.
std::vector<ListEntry> unreadableBirthdays(const std::vector<ListEntry>& entries,
                                           const std::function<bool(const QString&)>& readable);
// The reply's reason for them: how many, in which format they should be, and the first few.
QString unreadableBirthdaysReason(const std::vector<ListEntry>& unreadable, const QString& dateFormat);

// The text a companion sends: every group ends with ";", the last one included. Fields must not
// contain ";" (the format has no escape); the caller replaces it beforehand.
QString writeListText(const std::vector<ListEntry>& entries);

} // namespace lup::companion
