// The window of the coming birthdays: a read-only table of name, day, when and age, the entries whose
// birthday cannot be read last with the reason; placed like the settings window. Its texts are
// built-in texts (Translations.h), in the language the built-in captions speak.
#pragma once

#include "reminders/UpcomingBirthdays.h"

#include <QLabel>
#include <QString>
#include <QTableWidget>
#include <QWidget>
#include <functional>
#include <optional>

namespace lup::shell {

struct UpcomingTexts {
    QString caption; // window caption and menu item
    QString name, date, when, age;
    QString today, tomorrow, inDays; // inDays holds %1 for the number
    QString noBirthday, notADate;   // notADate holds %1 for the text
    QString empty, unavailable;
    // Under `empty`: how birthdays get in; %1 is the pairing code (howWithoutCode when there is none).
    QString how, howWithoutCode;
};

// In the language of the built-in texts.
UpcomingTexts upcomingTexts();

class UpcomingWindow : public QWidget {
    Q_OBJECT
public:
    enum Column { ColName, ColDate, ColWhen, ColAge };

    explicit UpcomingWindow(QWidget* parent = nullptr);

    // Takes the texts again, in the language of the built-in texts now.
    void retranslate();
    // The list to show; none: the birthday list could not be read at all.
    void setList(std::optional<reminders::UpcomingList> list);
    // The pairing code the empty list tells of; empty when the companion link is off.
    void setPairingCode(const QString& code);
    // Whether the window shows the empty list's text with the pairing code.
    bool showsPairingCode() const;

    // Shows the window at the bottom right of the primary monitor, left of the settings window's
    // place, or brings it to the front.
    void open();
    // The settings window's client width and its width with its frame where it has one (0: not yet
    // framed); its frame is taken as wide as this window's own when it is not known yet.
    std::function<QSize()> settingsWidths;
    // Makes the row of the person at list position `position` current, or else the first row named
    // `name`; false when neither is listed (the current row stays).
    bool selectPerson(int position, const QString& name);

    QTableWidget* lstUpcoming;
    QLabel* lblUpcomingNone; // instead of the table when there is nothing to list

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fill();
    void place();
    // The size that shows the columns whole and the rows, within most of the monitor.
    QSize fittingSize() const;

    QString m_pairingCode;
    std::optional<reminders::UpcomingList> m_list;
};

} // namespace lup::shell
