// The wall-clock alarm on a CLOCK_REALTIME timerfd: absolute, so a sleep cannot delay it, and
// cancelled by the kernel whenever the clock is set (also on resume).
#include "reminders/WallClockAlarm.h"

#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <sys/timerfd.h>
#include <unistd.h>

namespace lup::reminders {

namespace {

class TimerFdAlarm final : public WallClockAlarm {
public:
    TimerFdAlarm() : m_fd(timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC)) {
        if (m_fd < 0) throw std::runtime_error(std::string("timerfd_create: ") + std::strerror(errno));
        m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { onReadable(); });
    }

    ~TimerFdAlarm() override {
        m_notifier.reset();
        ::close(m_fd);
    }

    void armAt(qint64 msecsSinceEpoch) override {
        itimerspec spec{};
        // An all-zero value would disarm; the earliest instant we arm for is 1 ns after the epoch.
        const qint64 ms = std::max<qint64>(msecsSinceEpoch, 0);
        spec.it_value.tv_sec = time_t(ms / 1000);
        spec.it_value.tv_nsec = long(ms % 1000) * 1000000;
        if (spec.it_value.tv_sec == 0 && spec.it_value.tv_nsec == 0) spec.it_value.tv_nsec = 1;
        if (timerfd_settime(m_fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr) != 0)
            throw std::runtime_error(std::string("timerfd_settime: ") + std::strerror(errno));
    }

    void cancel() override {
        const itimerspec off{};
        timerfd_settime(m_fd, 0, &off, nullptr);
    }

private:
    void onReadable() {
        uint64_t expirations = 0;
        const ssize_t n = ::read(m_fd, &expirations, sizeof expirations);
        AlarmWake wake = AlarmWake::Expired;
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) return; // nothing (left) to read
            // ECANCELED: the clock was set. Any other failure is treated alike so the owner re-arms.
            wake = AlarmWake::ClockChanged;
            cancel();
        }
        if (onWake) onWake(wake);
    }

    int m_fd;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace

std::unique_ptr<WallClockAlarm> createTimerFdAlarm() {
    return std::make_unique<TimerFdAlarm>();
}

} // namespace lup::reminders
