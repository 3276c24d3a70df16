/*
 * Shows the coming birthdays in a table, or a centred text in its place when there are none to
 * list or no list could be had. The list and the pairing code are kept as state, and a change to
 * either, like a change of language, rebuilds the whole content from them. Opening measures that
 * content, sizes the window to it and places it beside the settings window, so the list should be
 * set before the window is opened. A row can then be selected for a given person.
 */
#include "shell/UpcomingWindow.h"

#include "shell/Accessibility.h"
#include "shell/Placement.h"
#include "shell/Translations.h"
#include "shell/WindowDefinition.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QScreen>
#include <algorithm>
#include <QTimer>
#include <QVBoxLayout>

namespace lup::shell {

namespace {

// Also the lower bound of fittingSize(), even where the share of the monitor is smaller.
constexpr QSize kDefaultSize{340, 280};
// The window grows with its columns and rows up to this part of the monitor.
constexpr double kMostOfTheMonitor = 0.6;
constexpr int kMargin = 8;

// Texts from the database are set as they are: table items never interpret markup. A text the
// column cuts shows whole on hover.
QTableWidgetItem* item(const QString& text, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter) {
    // The item has no owner until setItem hands it to the table. The flags leave out
    // Qt::ItemIsEditable.
    auto* i = new QTableWidgetItem(text);
    i->setToolTip(text);
    i->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    i->setTextAlignment(alignment);
    return i;
}

// For example, 0 gives "today", 1 "tomorrow" and 5 "in 5 days", in the installed language.
QString whenText(int daysAhead, const UpcomingTexts& texts) {
    if (daysAhead == 0) return texts.today;
    if (daysAhead == 1) return texts.tomorrow;
    return texts.inDays.arg(daysAhead);
}

} // namespace

// The initialiser goes by position, so the order here must match the fields of UpcomingTexts. The
// texts are looked up at each call and thus follow the translator installed at that moment; a
// stored copy would keep the old language.
UpcomingTexts upcomingTexts() {
    return {BuiltIn::tr("Upcoming birthdays"),
            BuiltIn::tr("Name"),
            BuiltIn::tr("Date"),
            BuiltIn::tr("When"),
            BuiltIn::tr("Age"),
            BuiltIn::tr("today"),
            BuiltIn::tr("tomorrow"),
            BuiltIn::tr("in %1 days"),
            BuiltIn::tr("no birthday given"),
            BuiltIn::tr("'%1' is not a valid date"),
            BuiltIn::tr("The birthday list is empty."),
            BuiltIn::tr("The birthday list is not available: the database is not open."),
            BuiltIn::tr("Birthdays are sent by a companion on the same network, paired with the code %1:\n"
                        "• lup-send FILE sends a list or (with --vcard) contacts;\n"
                        "• lup-send sync keeps it in step with an address book (CardDAV).\n"
                        "The code is also shown in the settings window."),
            BuiltIn::tr("Birthdays are sent by a companion on the same network (lup-send FILE or lup-send "
                        "sync); its link is switched off, see the error log.")};
}

UpcomingWindow::UpcomingWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("UpcomingWindow"));
    ensureAccessibleRoles();
    setPalette(formPalette(palette()));
    setAutoFillBackground(true);

    lstUpcoming = new QTableWidget(0, 4, this);
    lstUpcoming->setObjectName(QStringLiteral("lstUpcoming"));
    lstUpcoming->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstUpcoming->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstUpcoming->setSelectionMode(QAbstractItemView::SingleSelection);
    lstUpcoming->setWordWrap(false);
    lstUpcoming->setShowGrid(false);
    lstUpcoming->verticalHeader()->hide();
    QHeaderView* header = lstUpcoming->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Must follow the call for all sections, which would otherwise overwrite it: the name column
    // takes the width the others leave.
    header->setSectionResizeMode(ColName, QHeaderView::Stretch);
    header->setHighlightSections(false);

    lblUpcomingNone = new QLabel(this);
    lblUpcomingNone->setObjectName(QStringLiteral("lblUpcomingNone"));
    lblUpcomingNone->setTextFormat(Qt::PlainText);
    lblUpcomingNone->setWordWrap(true);
    lblUpcomingNone->setAlignment(Qt::AlignCenter);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->addWidget(lstUpcoming);
    layout->addWidget(lblUpcomingNone);
    resize(kDefaultSize);
    // Comes last because it fills the table and the label, which must both exist by now.
    retranslate();
}

void UpcomingWindow::retranslate() {
    const UpcomingTexts texts = upcomingTexts();
    setWindowTitle(texts.caption);
    lstUpcoming->setAccessibleName(texts.caption);
    lstUpcoming->setHorizontalHeaderLabels({texts.name, texts.date, texts.when, texts.age});
    fill();
}

// An absent list means the database is not open, an empty one that it holds no birthdays; fill()
// words the two differently.
void UpcomingWindow::setList(std::optional<reminders::UpcomingList> list) {
    m_list = std::move(list);
    fill();
}

void UpcomingWindow::setPairingCode(const QString& code) {
    // An unchanged code must not rebuild the table, since that loses the selected row and the
    // scroll position.
    if (code == m_pairingCode) return;
    m_pairingCode = code;
    fill();
}

bool UpcomingWindow::showsPairingCode() const {
    return m_list && m_list->entries.empty() && !m_pairingCode.isEmpty();
}

void UpcomingWindow::fill() {
    const UpcomingTexts texts = upcomingTexts();
    // Spans belong to row numbers, not to entries: one left from the previous list could hide the
    // When and Age cells of another person.
    lstUpcoming->clearSpans();
    lstUpcoming->setRowCount(0);
    const bool any = m_list && !m_list->entries.empty();
    lstUpcoming->setVisible(any);
    lblUpcomingNone->setVisible(!any);
    const QString how = m_pairingCode.isEmpty() ? texts.howWithoutCode : texts.how.arg(m_pairingCode);
    lblUpcomingNone->setText(m_list ? texts.empty + QStringLiteral("\n\n") + how : texts.unavailable);
    if (!any) return;

    const auto& entries = m_list->entries;
    lstUpcoming->setRowCount(int(entries.size()));
    for (int row = 0; row < int(entries.size()); ++row) {
        const reminders::UpcomingBirthday& e = entries[size_t(row)];
        lstUpcoming->setItem(row, ColName, item(e.name));
        // An unreadable entry keeps its row, so row numbers and entry indexes stay equal, which
        // selectPerson relies on. The reason stretches over Date, When and Age.
        if (!e.readable()) {
            const QString reason = e.problem == reminders::UpcomingBirthday::Problem::NoBirthday
                                       ? texts.noBirthday
                                       : texts.notADate.arg(e.birthdayText);
            lstUpcoming->setItem(row, ColDate, item(reason));
            lstUpcoming->setSpan(row, ColDate, 1, 3);
            continue;
        }
        lstUpcoming->setItem(row, ColDate, item(reminders::DayMonthText(e.date, m_list->format)));
        lstUpcoming->setItem(row, ColWhen, item(whenText(e.daysAhead, texts)));
        lstUpcoming->setItem(row, ColAge,
                             item(e.age ? QString::number(*e.age) : QString(), Qt::AlignRight | Qt::AlignVCenter));
    }
}

// The limit is itself raised to the default size. A free area of 1920x1080 allows up to 1152x648;
// one of 500x400 would allow 300x240, so 340x280 is used instead.
QSize UpcomingWindow::fittingSize() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize most = screen ? screen->availableGeometry().size() * kMostOfTheMonitor : kDefaultSize;
    // Asked relative to this window, because open() calls this while the window is still hidden
    // and isVisible() would then be false for the table in any case.
    if (!lstUpcoming->isVisibleTo(this)) {
        // The empty list's text: each of its lines whole where the monitor allows.
        int longest = 0;
        for (const QString& line : lblUpcomingNone->text().split(QLatin1Char('\n')))
            longest = std::max(longest, lblUpcomingNone->fontMetrics().horizontalAdvance(line));
        return QSize(longest + 4 * kMargin, kDefaultSize.height()).expandedTo(kDefaultSize).boundedTo(most.expandedTo(kDefaultSize));
    }
    const QHeaderView* header = lstUpcoming->horizontalHeader();
    const QAbstractItemView* view = lstUpcoming; // the size hints are public there
    int columns = 0;
    // The wider of cells and header counts; the present width of the stretched name column says
    // nothing about its content.
    for (int c = 0; c < lstUpcoming->columnCount(); ++c)
        columns += std::max(view->sizeHintForColumn(c), header->sectionSizeHint(c));
    int rows = header->sizeHint().height();
    for (int r = 0; r < lstUpcoming->rowCount(); ++r) rows += view->sizeHintForRow(r);
    const int frame = 2 * lstUpcoming->frameWidth() + 2 * kMargin;
    // The scroll bar's width is included even if all rows fit, so that it takes nothing from the
    // columns when the height limit makes it appear.
    const QSize wanted(columns + frame + lstUpcoming->verticalScrollBar()->sizeHint().width(), rows + frame);
    return wanted.expandedTo(kDefaultSize).boundedTo(most.expandedTo(kDefaultSize));
}

void UpcomingWindow::place() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    // The QSize carries two widths, not a width and a height: the first without the frame, the
    // second compared as an outer width. With an own frame of 10, (300, 0) gives 310 and (300,
    // 316) gives 316.
    const QSize settings = settingsWidths ? settingsWidths() : QSize(kClientSize.width(), 0);
    const int ownFrame = frameGeometry().width() - width();
    const int settingsOuter = std::max(settings.height(), settings.width() + ownFrame);
    move(upcomingWindowPosition(screen->geometry(), frameGeometry().size(), settingsOuter));
}

// A window already visible is only raised, keeping the size and place the user gave it.
void UpcomingWindow::open() {
    if (!isVisible()) {
        // Each opening shows every column and, as far as the monitor allows, every row.
        resize(fittingSize());
        create(); // a platform window of its own first, so that its frame is known where it can be
        place();
        setWindowState(Qt::WindowNoState);
        show();
        // The frame's size is known only once the window manager has framed the window; place it again then.
        const QSize outerUsed = frameGeometry().size();
        // Once on the next turn of the event loop and once later, for a slower window manager.
        // With this as context, the timers lapse if the window is destroyed first.
        for (int delayMs : {0, 250}) {
            QTimer::singleShot(delayMs, this, [this, outerUsed] {
                if (isVisible() && frameGeometry().size() != outerUsed) place();
            });
        }
    }
    raise();
    activateWindow();
}

// The position is the entry's own, not its row. If "Anna" is sought at position 3 but now stands
// at 5, the first loop finds nothing and the second takes the first entry named "Anna". False when
// nobody matches.
bool UpcomingWindow::selectPerson(int position, const QString& name) {
    if (!m_list) return false;
    const auto& entries = m_list->entries;
    int row = -1;
    for (int i = 0; i < int(entries.size()) && row < 0; ++i)
        if (entries[size_t(i)].position == position && entries[size_t(i)].name == name) row = i;
    // The list may have been replaced since the notification was shown.
    for (int i = 0; i < int(entries.size()) && row < 0; ++i)
        if (entries[size_t(i)].name == name) row = i;
    if (row < 0 || row >= lstUpcoming->rowCount()) return false;
    lstUpcoming->setCurrentCell(row, ColName);
    lstUpcoming->scrollToItem(lstUpcoming->item(row, ColName));
    lstUpcoming->setFocus();
    return true;
}

// Unlike a QDialog, a plain QWidget window does not close on Escape by itself.
void UpcomingWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace lup::shell
