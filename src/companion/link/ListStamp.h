// What the desktop knows of the list it holds: a fingerprint of the list text it last applied, who
// sent it and when, and how many persons it keeps. Told to version 2 companions in the Facts, so that
// a sender can tell whether the desktop still holds what it sent. Kept beside the database in a small
// file of its own (mode 0600); a desktop that has none (no list applied since, or the file lost)
// states none, and companions then send again.
#pragma once

#include <QString>
#include <optional>

namespace lup::companion {

struct ListStamp {
    QString sha256; // SHA-256 of the list text as UTF-8, 64 lower-case hex digits
    QString by;     // the companion that sent it: its bond's name, or "ADDRESS (paired by the code)"
    QString at;     // when it was applied, UTC, ISO 8601 ("2026-12-16T10:00:00Z")
    int persons = 0; // rows the desktop keeps of it (one per name)
    bool operator==(const ListStamp&) const = default;
};

// The fingerprint of a list text, as the desktop computes it and a companion can compute it alike.
QString listFingerprint(const QString& text);

class ListStampFile {
public:
    explicit ListStampFile(QString path) : m_path(std::move(path)) {}

    // nullopt when there is none or it cannot be read (logged).
    std::optional<ListStamp> load() const;
    // Failures are logged: without a stamp companions only send again.
    void store(const ListStamp& stamp) const;
    void clear() const;

    const QString& path() const { return m_path; }
    // Beside the database: $XDG_DATA_HOME/Tar!velin/last-list.json.
    static QString defaultPath();

private:
    QString m_path;
};

// Member "list" of the Facts: {"at","by","persons","sha256"}; nullopt when it is not of that form.
std::optional<ListStamp> listStampFromJson(const QByteArray& json);
QByteArray listStampToJson(const ListStamp& stamp);

} // namespace lup::companion
