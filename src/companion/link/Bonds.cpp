/*
 * Keeps the secrets shared by paired devices in JSON files, for both ends of a pairing. The
 * desktop has one file with its own id and a list of bonds; the companion has one file per
 * desktop, named after that desktop's id. Reads go through readPrivateFile, parseObject and a
 * converter that drops entries lacking a usable id or key. Desktop changes run as a callback
 * inside changePrivateFile, which parses the content it is handed, edits it and returns the new
 * bytes, or nullopt when there is nothing to change. Bonds are not cached between calls, so each
 * lookup sees the file as it stands.
 */
#include "companion/link/Bonds.h"

#include "companion/link/Cpace.h"
#include "companion/link/PairingSettings.h"
#include "companion/link/ShownText.h"
#include "companion/link/LockedPrivateFile.h"
#include "companion/link/Protocol.h"
#include "companion/link/Wipe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <sodium.h>
#include <stdexcept>
#include <sys/stat.h>

namespace lup::companion {

namespace {

constexpr qint64 kMaxBondFileBytes = 256 * 1024;

// libsodium has to be initialised before its random generator is used, hence ensureSodium() first.
QByteArray randomBytes(int n) {
    cpace::ensureSodium();
    QByteArray out(n, '\0');
    randombytes_buf(out.data(), static_cast<size_t>(n));
    return out;
}

// Throwing, rather than carrying on with an empty object, keeps a damaged or foreign file from
// being replaced by a fresh one: inside a change callback the exception leaves before any new
// content is returned.
[[noreturn]] void malformed(const QString& path) {
    throw std::runtime_error(
        QStringLiteral("%1: not a bond file of this program; move it away to start afresh").arg(path).toStdString());
}

// A file that does not exist counts as an empty object, which is how a first run starts. A file
// that exists but is empty is not valid JSON and ends in malformed().
QJsonObject parseObject(const std::optional<QByteArray>& content, const QString& path) {
    if (!content) return {};
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(*content, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) malformed(path);
    return doc.object();
}

QByteArray toBytes(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

// Gives an empty array for a missing, non-string or wrongly sized field, which callers take as
// invalid. Both lengths are checked because fromHex() skips foreign characters and accepts an odd
// digit count: for bytes = 2, "abc" decodes to two bytes but fails on its 3 characters, while
// "zzzz" has 4 characters but decodes to nothing.
QByteArray hexField(const QJsonObject& o, const char* key, int bytes) {
    const QString text = o.value(QLatin1String(key)).toString();
    const QByteArray value = QByteArray::fromHex(text.toLatin1());
    if (text.size() != 2 * bytes || value.size() != bytes) return {};
    return value;
}

// A name from the network, shown to the user: no control characters, at most 64 characters.
QString cleanName(const QString& name) {
    // The cut comes before the cleaning, so the result can be shorter than 64. trimmed() serves
    // the test for a blank name; the name itself keeps its outer spaces.
    const QString out = withoutControlCharacters(name.left(64));
    return out.trimmed().isEmpty() ? QStringLiteral("(unnamed)") : out;
}

// A time as the file gives it. One that cannot be written back in UTC (outside the years 1 to 9999
// there) counts as none, like any unreadable time, so that rewriting the file changes no bond.
QDateTime timeFrom(const QJsonValue& value) {
    const QDateTime time = QDateTime::fromString(value.toString(), Qt::ISODate);
    // The year is taken after conversion to UTC: 9999-12-31T23:30:00-01:00 becomes year 10000
    // there and is dropped. An invalid time gives 0, which fails the range too.
    const int year = time.isValid() ? time.toUTC().date().year() : 0;
    return year >= 1 && year <= 9999 ? time : QDateTime();
}

std::optional<DesktopBond> bondFrom(const QJsonObject& o) {
    DesktopBond bond;
    bond.id = hexField(o, "id", protocol::kBondIdBytes);
    bond.key = hexField(o, "key", protocol::kBondKeyBytes);
    if (bond.id.isEmpty() || bond.key.isEmpty()) return std::nullopt;
    bond.name = o.value("name").toString();
    bond.address = o.value("address").toString();
    bond.made = timeFrom(o.value("made"));
    bond.lastUsed = timeFrom(o.value("lastUsed"));
    return bond;
}

// Qt::ISODate writes whole seconds, so milliseconds are lost on the way through the file. An
// invalid time becomes an empty string, which timeFrom reads back as invalid.
QJsonObject toJson(const DesktopBond& bond) {
    return QJsonObject{{"id", QString::fromLatin1(bond.id.toHex())},
                       {"key", QString::fromLatin1(bond.key.toHex())},
                       {"name", bond.name},
                       {"address", bond.address},
                       {"made", bond.made.toUTC().toString(Qt::ISODate)},
                       {"lastUsed", bond.lastUsed.toUTC().toString(Qt::ISODate)}};
}

// Unusable entries are left out of the list, so they also vanish from the file the next time it is
// rewritten from this list.
QList<DesktopBond> bondsOf(const QJsonObject& file) {
    QList<DesktopBond> bonds;
    for (const QJsonValue& v : file.value("bonds").toArray())
        if (auto bond = bondFrom(v.toObject())) bonds << *bond;
    return bonds;
}

// Replaces just the "bonds" value; the desktop id and any other fields in the object survive the
// rewrite.
QJsonObject withBonds(QJsonObject file, const QList<DesktopBond>& bonds) {
    QJsonArray array;
    for (const DesktopBond& b : bonds)
        array.append(toJson(b));
    file["bonds"] = array;
    return file;
}

QDateTime now() {
    return QDateTime::currentDateTimeUtc().toOffsetFromUtc(0);
}

} // namespace

// The key is wiped here, before the member's own destructor releases its buffer.
DesktopBond::~DesktopBond() {
    wipe(key);
}

CompanionBond::~CompanionBond() {
    wipe(key);
}

// --- desktop --------------------------------------------------------------------------------------

DesktopBondStore::DesktopBondStore(QString path) : m_path(std::move(path)) {}

QString DesktopBondStore::defaultPath(const storage::EnvLookup& env) {
    return QFileInfo(companionSettingsPath(env)).path() + QStringLiteral("/companions.json");
}

// Returns the stored id, creating one on first use. The plain read comes first so that the usual
// call changes nothing.
QString DesktopBondStore::desktopId() {
    const QJsonObject current = parseObject(readPrivateFile(m_path, kMaxBondFileBytes), m_path);
    QString id = current.value("desktopId").toString();
    if (CompanionBondStore::isDesktopId(id)) return id;
    changePrivateFile(m_path, kMaxBondFileBytes, [&](const std::optional<QByteArray>& content) -> std::optional<QByteArray> {
        QJsonObject file = parseObject(content, m_path);
        id = file.value("desktopId").toString();
        // Looked up again because another process may have stored an id since the read above; that
        // one is then adopted, so both report the same id.
        if (CompanionBondStore::isDesktopId(id)) return std::nullopt;
        id = QString::fromLatin1(randomBytes(16).toHex());
        file["desktopId"] = id;
        if (!file.contains("bonds")) file["bonds"] = QJsonArray();
        return toBytes(file);
    });
    return id;
}

QList<DesktopBond> DesktopBondStore::bonds() const {
    return bondsOf(parseObject(readPrivateFile(m_path, kMaxBondFileBytes), m_path));
}

// The sizes must match before sodium_memcmp, which reads the same number of bytes from both sides.
// Its running time does not depend on where the ids differ.
std::optional<DesktopBond> DesktopBondStore::find(QByteArrayView id) const {
    for (const DesktopBond& bond : bonds())
        if (bond.id.size() == id.size() &&
            sodium_memcmp(bond.id.constData(), id.data(), static_cast<size_t>(id.size())) == 0)
            return bond;
    return std::nullopt;
}

DesktopBond DesktopBondStore::make(const QString& name, const QString& address) {
    DesktopBond bond{randomBytes(protocol::kBondIdBytes), randomBytes(protocol::kBondKeyBytes), cleanName(name),
                     address, now(), now()};
    changePrivateFile(m_path, kMaxBondFileBytes, [&](const std::optional<QByteArray>& content) -> std::optional<QByteArray> {
        QJsonObject file = parseObject(content, m_path);
        if (!CompanionBondStore::isDesktopId(file.value("desktopId").toString()))
            file["desktopId"] = QString::fromLatin1(randomBytes(16).toHex());
        QList<DesktopBond> bonds = bondsOf(file);
        // Makes room before appending, so the list ends with at most kMaxBonds entries: a full
        // list loses the bond used longest ago. On equal times the one earlier in the file goes.
        while (bonds.size() >= kMaxBonds) {
            const auto oldest = std::min_element(bonds.begin(), bonds.end(), [](const auto& a, const auto& b) {
                return a.lastUsed < b.lastUsed;
            });
            bonds.erase(oldest);
        }
        bonds << bond;
        return toBytes(withBonds(file, bonds));
    });
    return bond;
}

void DesktopBondStore::touch(QByteArrayView id) {
    changePrivateFile(m_path, kMaxBondFileBytes, [&](const std::optional<QByteArray>& content) -> std::optional<QByteArray> {
        QJsonObject file = parseObject(content, m_path);
        QList<DesktopBond> bonds = bondsOf(file);
        auto it = std::find_if(bonds.begin(), bonds.end(), [&](const DesktopBond& b) { return b.id == id; });
        // The bond may have been forgotten in the meantime; it is not brought back.
        if (it == bonds.end()) return std::nullopt;
        it->lastUsed = now();
        return toBytes(withBonds(file, bonds));
    });
}

// Names need not be unique: each bond with the given name is removed, and "all" removes every
// bond. The count is set inside the callback and stays 0 when there is no file.
int DesktopBondStore::forget(const QString& nameOrAll) {
    int removed = 0;
    changePrivateFile(m_path, kMaxBondFileBytes, [&](const std::optional<QByteArray>& content) -> std::optional<QByteArray> {
        if (!content) return std::nullopt;
        QJsonObject file = parseObject(content, m_path);
        QList<DesktopBond> bonds = bondsOf(file);
        removed = static_cast<int>(bonds.removeIf(
            [&](const DesktopBond& b) { return nameOrAll == QLatin1String("all") || b.name == nameOrAll; }));
        if (removed == 0) return std::nullopt;
        return toBytes(withBonds(file, bonds));
    });
    return removed;
}

QString DesktopBondStore::exposureWarning() const {
    struct stat st {};
    // The mask 077 picks out any group or other permission: 0640 leaves 040 and warns, 0600 leaves
    // 0. A file that cannot be examined, such as one not yet created, gives no warning.
    if (::stat(QFile::encodeName(m_path).constData(), &st) != 0 || (st.st_mode & 077) == 0) return {};
    return QStringLiteral("%1 is readable by other users; it holds the keys of every bonded companion, with which "
                          "one could pose as this desktop to them. It is made private (mode 0600) at the next "
                          "change; chmod 600 it now.")
        .arg(m_path);
}

// --- companion ------------------------------------------------------------------------------------

CompanionBondStore::CompanionBondStore(QString folder) : m_folder(std::move(folder)) {}

QString CompanionBondStore::defaultFolder(const storage::EnvLookup& env) {
    const QString base = storage::xdgBaseFolder(env, "XDG_CONFIG_HOME", ".config");
    return base.isEmpty() ? QStringLiteral("lup-send") : base + QStringLiteral("/lup-send");
}

// Matches what toHex() makes of 16 bytes: 32 digits in lower case. Upper case is refused, so an id
// has one spelling and one file name.
bool CompanionBondStore::isDesktopId(const QString& text) {
    if (text.size() != 32) return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
    });
}

// The id becomes part of a path, so the check must come first: it rules out separators and dots.
QString CompanionBondStore::fileFor(const QString& desktopId) const {
    if (!isDesktopId(desktopId)) throw std::runtime_error("not a desktop id");
    return m_folder + QStringLiteral("/desktop-") + desktopId + QStringLiteral(".bond");
}

namespace {

std::optional<CompanionBond> companionBondFrom(const QJsonObject& o) {
    CompanionBond bond;
    bond.desktopId = o.value("desktopId").toString();
    bond.desktopName = o.value("desktopName").toString();
    bond.host = o.value("host").toString();
    const int port = o.value("port").toInt(0);
    // A port outside 1 to 65535 becomes 0, as 70000 does, but the bond is kept: the ids and the
    // key decide whether it is usable.
    bond.port = port > 0 && port < 65536 ? static_cast<quint16>(port) : 0;
    bond.bondId = hexField(o, "bondId", protocol::kBondIdBytes);
    bond.key = hexField(o, "key", protocol::kBondKeyBytes);
    if (!CompanionBondStore::isDesktopId(bond.desktopId) || bond.bondId.isEmpty() || bond.key.isEmpty())
        return std::nullopt;
    return bond;
}

} // namespace

std::optional<CompanionBond> CompanionBondStore::forDesktop(const QString& desktopId) const {
    if (!isDesktopId(desktopId)) return std::nullopt;
    const QString path = fileFor(desktopId);
    auto bond = companionBondFrom(parseObject(readPrivateFile(path, kMaxBondFileBytes), path));
    // The id inside must agree with the file name, so a bond file copied or renamed to another
    // desktop's name is not used for it.
    if (bond && bond->desktopId != desktopId) return std::nullopt;
    return bond;
}

QList<CompanionBond> CompanionBondStore::all() const {
    QList<CompanionBond> bonds;
    const QStringList names = QDir(m_folder).entryList({QStringLiteral("desktop-*.bond")}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        const QString id = name.mid(8, 32);
        // The pattern's star matches any length, so the exact size is checked: 8 for "desktop-",
        // 32 for the id, 5 for ".bond", 45 in all.
        if (name.size() != 8 + 32 + 5 || !isDesktopId(id)) continue;
        if (auto bond = forDesktop(id)) bonds << *bond;
    }
    return bonds;
}

std::optional<CompanionBond> CompanionBondStore::forAddress(const QString& host, quint16 port) const {
    for (const CompanionBond& bond : all())
        if (bond.host == host && bond.port == port) return bond;
    return std::nullopt;
}

void CompanionBondStore::store(const CompanionBond& bond) {
    const QString path = fileFor(bond.desktopId);
    const QJsonObject o{{"desktopId", bond.desktopId},
                        {"desktopName", bond.desktopName},
                        {"host", bond.host},
                        {"port", bond.port},
                        {"bondId", QString::fromLatin1(bond.bondId.toHex())},
                        {"key", QString::fromLatin1(bond.key.toHex())}};
    // The old content is ignored, so storing replaces an earlier bond with this desktop, even one
    // that could not be parsed.
    changePrivateFile(path, kMaxBondFileBytes, [&](const std::optional<QByteArray>&) { return toBytes(o); });
}

bool CompanionBondStore::forget(const QString& desktopId) {
    if (!isDesktopId(desktopId)) return false;
    const QString path = fileFor(desktopId);
    // Asked before the removal, since the answer tells the caller whether there was a bond to
    // forget.
    const bool existed = QFileInfo::exists(path);
    QFile::remove(path);
    QFile::remove(path + QStringLiteral(".lock"));
    return existed;
}

} // namespace lup::companion
