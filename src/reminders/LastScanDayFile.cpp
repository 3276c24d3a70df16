// Reading and writing the day of the last completed scan.
#include "reminders/LastScanDayFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>

namespace lup::reminders {

namespace {
// Keeps a single date in a text file, so that it outlasts the process. Reading turns the file back
// into a date or into nothing, and writing replaces it through a temporary file. The two
// directions share only the path, and their failures end as warnings in this category, not as
// errors for the caller.
Q_LOGGING_CATEGORY(lcScanDay, "lup.reminders")
// A valid file is one ISO date and a line end; anything much longer is not ours.
constexpr qint64 kReadLimit = 64;
} // namespace

QString lastScanDayPath(const storage::EnvLookup& env) {
    const QString base = storage::xdgBaseFolder(env, "XDG_STATE_HOME", ".local/state");
    const QString relative = QStringLiteral("Tar!velin/last-scan");
    // Without a base folder the path stays relative and so depends on the working directory.
    return base.isEmpty() ? relative : base + u'/' + relative;
}

std::optional<QDate> LastScanDayFile::lastScanDay() {
    QFile file(m_path);
    // Tested before opening so that a file not yet written gives no warning.
    if (!file.exists()) return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcScanDay).noquote() << "the day of the last scan cannot be read:" << m_path
                                             << file.errorString();
        return std::nullopt;
    }
    const QString text = QString::fromLatin1(file.read(kReadLimit)).trimmed();
    const QDate day = QDate::fromString(text, Qt::ISODate);
    if (!day.isValid()) {
        qCWarning(lcScanDay).noquote() << "the day of the last scan is not a date:" << m_path;
        return std::nullopt;
    }
    return day;
}

void LastScanDayFile::recordScanDay(QDate day) {
    const QString folder = QFileInfo(m_path).path();
    QSaveFile file(m_path);
    // The order matters: the folder must exist before the open, and the permissions are narrowed
    // before the date is written. The first failing step skips the rest, and without commit() the
    // previous file stays as it was.
    const bool written = QDir().mkpath(folder) && file.open(QIODevice::WriteOnly) &&
                         file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
                         file.write(day.toString(Qt::ISODate).toLatin1() + '\n') > 0 && file.commit();
    if (!written)
        qCWarning(lcScanDay).noquote() << "the day of the last scan cannot be kept:" << m_path
                                             << file.errorString();
}

} // namespace lup::reminders
