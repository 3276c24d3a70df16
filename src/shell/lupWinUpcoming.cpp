// The window of the coming birthdays on the main window: opening it from the menu or on another
// start's request, and refilling it whenever the list is read again (every scan: a received list,
// stored settings, a language, a new day).
#include "shell/lupWinUnit.h"

namespace lup::shell {

std::optional<reminders::UpcomingList> TlupWinForm::upcomingList() {
    if (!tblBirthdays.Active()) return std::nullopt;
    reminders::TableBirthdayRows rows(tblBirthdays);
    return m_upcoming.list(rows);
}

void TlupWinForm::popUpcomingClick() {
    if (!m_upcomingWindow) {
        m_upcomingWindow = std::make_unique<UpcomingWindow>();
        // Client width and outer width (0 until the window manager has framed it) of the settings window.
        m_upcomingWindow->settingsWidths = [this] {
            const bool framed = testAttribute(Qt::WA_WState_Created) && frameGeometry().size() != size();
            return QSize(width(), framed ? frameGeometry().width() : 0);
        };
    }
    if (!m_upcomingWindow->isVisible()) m_upcomingWindow->setList(upcomingList());
    showCodeInUpcoming();
    m_upcomingWindow->open();
}

void TlupWinForm::showCodeInUpcoming() {
    m_upcomingWindow->setPairingCode(TethPro ? TethPro->pairingCode() : QString());
    // The empty list tells the code: as with the settings window, the code shown at an opening is the
    // one that counts.
    if (TethPro && m_upcomingWindow->showsPairingCode()) {
        setPairingValue(TethPro->pairingCode());
        TethPro->codeShown();
    }
}

void TlupWinForm::openUpcomingOnRequest() {
    popUpcomingClick();
}

void TlupWinForm::openUpcomingOnPerson(int recNo, const QString& name) {
    popUpcomingClick();
    m_upcomingWindow->selectPerson(recNo, name);
}

void TlupWinForm::refreshUpcoming() {
    if (m_upcomingWindow && m_upcomingWindow->isVisible()) m_upcomingWindow->setList(upcomingList());
}

} // namespace lup::shell
