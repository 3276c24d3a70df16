// Fakes for the shell's services: message boxes that record instead of blocking, a fixed clock, a
// notification centre that records, a midnight alarm that only remembers when it was armed for.
#pragma once

#include "reminders/Clock.h"
#include "reminders/Notification.h"
#include "reminders/WallClockAlarm.h"
#include "shell/MessageBoxes.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace lup::shell::fakes {

class RecordingBoxes final : public MessageBoxes {
public:
    struct Box {
        bool error;
        QString text;
    };
    void ShowMessage(const QString& text) override { record(false, text); }
    void ShowError(const QString& message) override { record(true, message); }

    std::vector<Box> boxes;
    // Runs while a box is "open", as a modal box's caller would be waiting.
    std::function<void(const Box&)> whileOpen;

    QStringList texts() const {
        QStringList all;
        for (const Box& b : boxes)
            all << b.text;
        return all;
    }

private:
    void record(bool error, const QString& text) {
        boxes.push_back({error, text});
        if (whileOpen) whileOpen(boxes.back());
    }
};

// Stands still until a test moves it.
class FixedClock final : public reminders::Clock {
public:
    explicit FixedClock(QDateTime now) : m_now(std::move(now)) {}
    void set(QDateTime now) { m_now = std::move(now); }
    QDate today() const override { return m_now.date(); }
    QDateTime now() const override { return m_now; }

private:
    QDateTime m_now;
};

// Writes into a list its owner keeps, so the record outlives the window that owns the centre.
class RecordingCenter final : public reminders::NotificationCenter {
public:
    explicit RecordingCenter(std::vector<reminders::Notification>& presented) : m_presented(presented) {}
    void PresentNotification(const reminders::Notification& n) override { m_presented.push_back(n); }

private:
    std::vector<reminders::Notification>& m_presented;
};

class RecordingAlarm final : public reminders::WallClockAlarm {
public:
    explicit RecordingAlarm(qint64& armedAt) : m_armedAt(armedAt) {}
    void armAt(qint64 msecsSinceEpoch) override { m_armedAt = msecsSinceEpoch; }
    void cancel() override { m_armedAt = 0; }

private:
    qint64& m_armedAt;
};

} // namespace lup::shell::fakes
