#include "shell/StartupSequence.h"

#include <exception>

namespace lup::shell {

void StartupSequence::run(Step from) {
    for (int i = from; i < StepCount; ++i) {
        m_last = Step(i);
        if (!steps[i]) continue;
        if (i != OpenBirthdays) {
            steps[i]();
            continue;
        }
        try {
            steps[i]();
        } catch (...) {
            if (!birthdaysOpened || !birthdaysOpened()) throw;
            // The table is open and only its scan failed: a bad row must not cost the user every
            // later midnight's reminders, so the timer is armed before the error is reported.
            const std::exception_ptr scanError = std::current_exception();
            m_last = ArmDayChangeTimer;
            if (steps[ArmDayChangeTimer]) steps[ArmDayChangeTimer]();
            std::rethrow_exception(scanError);
        }
    }
}

} // namespace lup::shell
