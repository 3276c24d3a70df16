// What the desktop knows of the list it holds (see ListStamp.h).
#include "companion/link/ListStamp.h"

#include "companion/link/Log.h"
#include "companion/link/LockedPrivateFile.h"
#include "storage/DbPath.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace lup::companion {

namespace {

// Passed to readPrivateFile() as the size limit when load() reads the stamp.
constexpr qint64 kMaxStampBytes = 4096;

std::optional<ListStamp> fromObject(const QJsonObject& o) {
    static const QRegularExpression hex64(QStringLiteral("^[0-9a-f]{64}$"));
    const QJsonValue persons = o.value("persons");
    ListStamp stamp{o.value("sha256").toString(), o.value("by").toString(), o.value("at").toString(),
                    persons.toInt(-1)};
    // Only the fingerprint and the count decide whether a stamp is accepted. The other two members
    // read as empty when missing.
    if (!hex64.match(stamp.sha256).hasMatch() || !persons.isDouble() || stamp.persons < 0) return std::nullopt;
    return stamp;
}

} // namespace

QString listFingerprint(const QString& text) {
    // The result is 64 lower-case hex digits, the form fromObject() asks for. It covers the exact
    // text, so even a changed space gives another fingerprint.
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QByteArray listStampToJson(const ListStamp& stamp) {
    return QJsonDocument(QJsonObject{{"sha256", stamp.sha256}, {"by", stamp.by}, {"at", stamp.at},
                                     {"persons", stamp.persons}})
        .toJson(QJsonDocument::Compact);
}

std::optional<ListStamp> listStampFromJson(const QByteArray& json) {
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    // Bytes that do not parse give a null document, which is not an object, so bad JSON and a
    // wrong top-level type both end as nullopt.
    return doc.isObject() ? fromObject(doc.object()) : std::nullopt;
}

std::optional<ListStamp> ListStampFile::load() const {
    try {
        const std::optional<QByteArray> content = readPrivateFile(m_path, kMaxStampBytes);
        // No content is an ordinary case and stays silent, unlike the two failures below, which
        // log a warning. The caller sees nullopt for all three.
        if (!content) return std::nullopt;
        if (auto stamp = listStampFromJson(*content)) return stamp;
        qCWarning(lcCompanion).noquote() << "ignoring" << m_path << "(not a list stamp)";
    } catch (const std::exception& e) {
        qCWarning(lcCompanion).noquote() << "cannot read the list stamp:" << e.what();
    }
    return std::nullopt;
}

void ListStampFile::store(const ListStamp& stamp) const {
    try {
        writePrivateFile(m_path, listStampToJson(stamp));
    } catch (const std::exception& e) {
        qCWarning(lcCompanion).noquote() << "cannot keep the list stamp:" << e.what();
    }
}

void ListStampFile::clear() const {
    QFile file(m_path);
    // A file that is already gone counts as cleared. If removal fails, the old stamp stays and
    // load() can still return it.
    if (file.exists() && !file.remove())
        qCWarning(lcCompanion).noquote() << "cannot remove" << m_path << ":" << file.errorString();
}

QString ListStampFile::defaultPath() {
    // The stamp follows the database: for /data/ann/lup.db it is /data/ann/last-list.json.
    return QFileInfo(storage::databasePath()).absolutePath() + QStringLiteral("/last-list.json");
}

} // namespace lup::companion
