// The start-up sequence in its fixed order: hide, minimise, tray icon, connect, statement builder,
// Data, Language, stored language, ApplyLanguage, Birthdays (with its scan), midnight timer.
#pragma once

#include <array>
#include <functional>

namespace lup::shell {

class StartupSequence {
public:
    enum Step {
        HideWindow,
        Minimise,
        ShowTrayIcon,
        ConnectDatabase,
        CreateStatementBuilder,
        OpenData,
        OpenLanguage,
        RestoreLanguage,
        ApplyLanguage,
        OpenBirthdays,
        ArmDayChangeTimer,
        StepCount
    };

    std::array<std::function<void()>, StepCount> steps;
    // Tells, after OpenBirthdays raised, whether the table did open (so the error came from its scan).
    std::function<bool()> birthdaysOpened;

    // Runs the steps in order. An error ends the sequence at its step and goes on to the caller; the
    // steps after it do not run. One exception: when the Birthdays table opened but its scan raised,
    // the midnight timer is still armed, and then the scan's error goes on to the caller.
    // from: the first step to run (a later attempt after a failed connect starts at ConnectDatabase).
    void run(Step from = HideWindow);

    // The step that ran last (StepCount before run()).
    Step lastStep() const noexcept { return m_last; }

private:
    Step m_last = StepCount;
};

} // namespace lup::shell
