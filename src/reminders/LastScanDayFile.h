// The day of the last completed scan as a small file of its own, outside the database: one line with
// the local date in ISO form. Its place: $XDG_STATE_HOME/Tar!velin/last-scan (default
// ~/.local/state/Tar!velin/last-scan), as it is state of this machine's program, not a setting.
#pragma once

#include "reminders/BelatedDays.h"
#include "storage/DbPath.h"

#include <QString>

namespace lup::reminders {

QString lastScanDayPath(const storage::EnvLookup& env = storage::processEnvironment());

class LastScanDayFile final : public ScanDayRecord {
public:
    explicit LastScanDayFile(QString path) : m_path(std::move(path)) {}

    // None when the file is missing, unreadable or holds no valid date (logged unless missing).
    std::optional<QDate> lastScanDay() override;
    // Replaces the file as a whole (owner-only), creating its folder; a failure is logged.
    void recordScanDay(QDate day) override;

    const QString& path() const noexcept { return m_path; }

private:
    QString m_path;
};

} // namespace lup::reminders
