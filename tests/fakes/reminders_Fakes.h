// Fakes for the reminders' small interfaces: a settable clock, a birthday list in memory, settings
// that may change between reads, and a notification centre that records what it was given.
#pragma once

#include "reminders/BelatedDays.h"
#include "reminders/BirthdayRows.h"
#include "reminders/Clock.h"
#include "reminders/Notification.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <ostream>
#include <vector>

// Lets googletest print texts in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace lup::reminders::fakes {

class FakeClock final : public Clock {
public:
    explicit FakeClock(QDateTime now = {}) : m_now(std::move(now)) {}
    void set(QDateTime now) { m_now = std::move(now); }
    QDate today() const override { return m_now.date(); }
    QDateTime now() const override { return m_now; }

private:
    QDateTime m_now;
};

struct FakeRow {
    QString Name;
    QString Birthday;
    QString NoYear = QStringLiteral("0");
};

class FakeBirthdayRows final : public BirthdayRows {
public:
    explicit FakeBirthdayRows(std::vector<FakeRow> rows = {}) : m_rows(std::move(rows)) {}
    void First() override { m_pos = 0; }
    void Next() override { ++m_pos; }
    bool Eof() const override { return m_pos >= m_rows.size(); }
    int RecNo() const override { return Eof() ? 0 : int(m_pos) + 1; }
    QString Birthday() const override { return m_rows.at(m_pos).Birthday; }
    QString Name() const override { return m_rows.at(m_pos).Name; }
    QString NoYear() const override { return m_rows.at(m_pos).NoYear; }

    std::vector<FakeRow> m_rows;
    size_t m_pos = 0;
};

class FakeSettings final : public ReminderSettings {
public:
    explicit FakeSettings(ReminderValues values = {}) : values(values) {}
    ReminderValues read() override {
        ++reads;
        if (beforeRead) beforeRead(*this);
        return values;
    }
    ReminderValues values;
    int reads = 0;
    std::function<void(FakeSettings&)> beforeRead; // lets a test change the row between reads
};

class RecordingCenter final : public NotificationCenter {
public:
    void PresentNotification(const Notification& n) override { presented.push_back(n); }
    std::vector<Notification> presented;
};

// Shows every balloon at once: records it and calls its `shown`.
class RecordingBalloon final : public BalloonFallback {
public:
    void showBalloon(const QString& title, const QString& text, std::function<void()> done) override {
        shown.push_back({title, text});
        if (done) done();
    }
    std::vector<std::pair<QString, QString>> shown;
};

// The day of the last scan in memory.
class MemoryScanDayRecord final : public ScanDayRecord {
public:
    std::optional<QDate> lastScanDay() override { return day; }
    void recordScanDay(QDate d) override { day = d; }
    std::optional<QDate> day;
};

} // namespace lup::reminders::fakes
