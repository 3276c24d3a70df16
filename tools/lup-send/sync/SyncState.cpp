// What lup-send sync keeps between runs (see SyncState.h).
#include "SyncState.h"

#include "OwnerOnlyFile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace lup::send {

namespace {

// 64 MiB, or 67,108,864 bytes. A longer file is cut there, and JSON cut short does not parse, so
// it reads like a malformed one.
constexpr qint64 kMaxStateBytes = qint64(64) << 20;

// nullopt means only that the file did not open. Malformed JSON comes back as a null document, so
// callers must still check its form.
std::optional<QJsonDocument> readJson(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return QJsonDocument::fromJson(file.read(kMaxStateBytes));
}

// Each person is an array by position, name, year, month, day; fromJson reads the same order, so
// change both together.
QJsonArray toJson(const std::vector<Person>& persons) {
    QJsonArray out;
    for (const Person& p : persons)
        out.append(QJsonArray{p.name, p.year, p.month, p.day});
    return out;
}

std::vector<Person> fromJson(const QJsonArray& array) {
    std::vector<Person> persons;
    for (const QJsonValue& v : array) {
        const QJsonArray a = v.toArray();
        // A missing or wrongly typed element becomes an empty name or 0, not an error.
        persons.push_back({a.at(0).toString(), a.at(1).toInt(), a.at(2).toInt(), a.at(3).toInt()});
    }
    return persons;
}

} // namespace

std::optional<Sent> loadSent(const QString& path) {
    const std::optional<QJsonDocument> doc = readJson(path);
    // Only the "persons" key is required; a missing "desktop" or "sha256" loads as an empty
    // string.
    if (!doc || !doc->object().contains("persons")) return std::nullopt;
    const QJsonObject o = doc->object();
    return Sent{o.value("desktop").toString(), fromJson(o.value("persons").toArray()), o.value("sha256").toString()};
}

void saveSent(const QString& path, const Sent& sent) {
    writePrivateFile(path, QJsonDocument(QJsonObject{{"desktop", sent.desktop},
                                                     {"persons", toJson(sent.persons)},
                                                     {"sha256", sent.sha256}})
                               .toJson());
}

std::optional<std::vector<Person>> loadPersons(const QString& path) {
    const std::optional<QJsonDocument> doc = readJson(path);
    // Keeps a stored empty list, "[]", apart from no usable list at all, which gives nullopt.
    if (!doc || !doc->isArray()) return std::nullopt;
    return fromJson(doc->array());
}

void savePersons(const QString& path, const std::vector<Person>& persons) {
    writePrivateFile(path, QJsonDocument(toJson(persons)).toJson(QJsonDocument::Compact));
}

QStringList loadLines(const QString& path) {
    QStringList lines;
    if (const std::optional<QJsonDocument> doc = readJson(path))
        for (const QJsonValue& v : doc->array())
            lines << v.toString();
    return lines;
}

void saveLines(const QString& path, const QStringList& lines) {
    writePrivateFile(path, QJsonDocument(QJsonArray::fromStringList(lines)).toJson());
}

QString sentFileName(const QString& desktop, quint16 discoveryPort) {
    // The newline keeps the two parts apart: without it "pc1" with port 2345 and "pc" with port
    // 12345 would both give "pc12345" and share a file.
    const QByteArray key = desktop.toUtf8() + '\n' + QByteArray::number(discoveryPort);
    return QStringLiteral("desktop-%1.sent.json")
        .arg(QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16)));
}

} // namespace lup::send
