// Desktop services: the log line of every box, boxes that do not block for unattended runs, the
// hand-off to the UI thread, the catch point of the application object, the start-up order with its
// failure rule, the settings window's place, SIGTERM/SIGINT as events, the application's icon, and whether a
// graphical session can be reached at all, and the text colour on the windows' fixed green.
#include "fakes/shell_Fakes.h"
#include "shell/Application.h"
#include "shell/FormColours.h"
#include "shell/GraphicalSession.h"
#include "shell/MessageBoxes.h"
#include "shell/Placement.h"
#include "shell/StartupSequence.h"
#include "shell/Synchronize.h"
#include "shell/TerminationSignals.h"
#include "shell/Tray.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <map>
#include <stdexcept>
#include <thread>

using namespace lup::shell;

// Checks the shell's desktop glue piece by piece, mostly through plain functions fed from tables
// of cases, with recording fakes where a box would appear. The tests that depend on event delivery
// turn the event loop themselves through processEvents, since no loop is running around them. The
// catch point test also needs the running application object to be the shell's own. Objects lent
// to that application, and changed environment variables, are taken back within the test, because
// the process is shared.
TEST(MessageLog, OneLinePerBoxWithLineBreaksWrittenOut) {
    EXPECT_EQ(logLineFor("Tabelle fehlt"), "lupWin: Tabelle fehlt");
    // "\r\n" is one break, not two, and a lone "\r" counts as well: three breaks in, three
    // written-out "\n" out.
    EXPECT_EQ(logLineFor("eins\nzwei\r\ndrei\rvier"), "lupWin: eins\\nzwei\\ndrei\\nvier");
    EXPECT_EQ(logLineFor(""), "lupWin: ");
}

TEST(MessageLog, AutoClosingBoxesLogAndReturnAtOnce) {
    qputenv("LUP_AUTOCLOSE_MESSAGES", "1");
    ModalMessageBoxes boxes;
    // The variable is gone before the first box, yet autoClose() stays true: the choice is made
    // when the object is built.
    qunsetenv("LUP_AUTOCLOSE_MESSAGES");
    ASSERT_TRUE(boxes.autoClose());
    ::testing::internal::CaptureStderr();
    boxes.ShowError("kaputt\nganz");
    boxes.ShowMessage("'x' ist kein gültiger Integerwert");
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Errors and plain messages share the same prefix and form, one line each, with the break
    // inside the first written out.
    EXPECT_EQ(err, "lupWin: kaputt\\nganz\nlupWin: 'x' ist kein gültiger Integerwert\n");
}

TEST(Synchronize, RunsAtOnceOnTheUiThreadAndWaitsFromAnother) {
    int calls = 0;
    // On the UI thread the call has run by the time Synchronize returns, without a turn of the
    // event loop.
    Synchronize([&] { ++calls; });
    EXPECT_EQ(calls, 1);

    QThread* uiThread = QThread::currentThread();
    QThread* ranOn = nullptr;
    bool done = false;
    std::string workerError;
    std::thread worker([&] {
        Synchronize([&] { ranOn = QThread::currentThread(); });
        try {
            // An exception thrown on the UI thread comes back out of Synchronize in the worker,
            // which can catch it as if the call had been local.
            Synchronize([] { throw std::runtime_error("vom UI-Thread"); });
        } catch (const std::runtime_error& e) {
            workerError = e.what();
        }
        done = true;
    });
    QElapsedTimer t;
    t.start();
    // The worker's calls run only while this thread handles events. Joining before this loop would
    // leave both threads waiting for each other.
    while (!done && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    worker.join();
    EXPECT_EQ(ranOn, uiThread);
    EXPECT_EQ(workerError, "vom UI-Thread");
}

namespace {
// Lets an exception escape from event() for a posted User event; other events take QObject's
// normal path.
class Throwing : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) throw std::runtime_error("Fehler im Handler");
        return QObject::event(e);
    }
};
} // namespace

TEST(CatchPoint, ErrorsEscapingHandlersReachTheErrorDisplayAndTheLoopGoesOn) {
    // The cast gives null if the tests run under a different application class, and the test then
    // stops here.
    auto* app = qobject_cast<Application*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    fakes::RecordingBoxes boxes;
    app->setErrorDisplay(&boxes);
    Throwing receiver;
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    // The second event shows that the first exception did not end event delivery.
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    QCoreApplication::processEvents();
    // The recording object is a local, so the application must let go of its address before the
    // test ends.
    app->setErrorDisplay(nullptr);
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_TRUE(boxes.boxes[0].error);
    EXPECT_EQ(boxes.boxes[0].text, "Fehler im Handler");

    // The start-up call's catch point.
    EXPECT_FALSE(runGuarded(boxes, [] { throw 42; }));
    // A thrown int carries no message, so the fixed text is shown instead. runGuarded reports by
    // its result whether the call got through.
    EXPECT_EQ(boxes.boxes.back().text, "Unbekannter Fehler");
    EXPECT_TRUE(runGuarded(boxes, [] {}));
}

TEST(StartupOrder, StepsRunInOrderAndAnErrorEndsTheSequenceAtItsStep) {
    // The last round, with failing equal to StepCount, matches no step and so covers the run
    // without an error.
    for (int failing = 0; failing <= StartupSequence::StepCount; ++failing) {
        StartupSequence sequence;
        std::vector<int> ran;
        for (int i = 0; i < StartupSequence::StepCount; ++i) {
            // i is copied because each step needs its own number; the other captures are used only
            // within this round.
            sequence.steps[i] = [&, i] {
                ran.push_back(i);
                if (i == failing) throw std::runtime_error("step failed");
            };
        }
        // With true here, a failure while opening the birthdays would still run the timer step, as
        // the next test shows, and the count below would not fit.
        sequence.birthdaysOpened = [] { return false; };
        if (failing < StartupSequence::StepCount)
            EXPECT_THROW(sequence.run(), std::runtime_error);
        else
            EXPECT_NO_THROW(sequence.run());
        // If step 2 fails, steps 0, 1 and 2 have run, so three entries are expected. In the round
        // without a failure the last step is StepCount - 1.
        const int last = std::min<int>(failing, StartupSequence::StepCount - 1);
        ASSERT_EQ(ran.size(), size_t(last + 1)) << "failing step " << failing;
        for (int i = 0; i <= last; ++i)
            EXPECT_EQ(ran[i], i);
    }
}

TEST(StartupOrder, AScanThatRaisedStillArmsTheTimer) {
    StartupSequence sequence;
    bool armed = false;
    bool opened = true;
    sequence.steps[StartupSequence::OpenBirthdays] = [] { throw std::runtime_error("'x' ist kein gültiges Datum"); };
    sequence.steps[StartupSequence::ArmDayChangeTimer] = [&] { armed = true; };
    sequence.birthdaysOpened = [&] { return opened; };
    // Arming the timer does not swallow the error: it still leaves run() for the caller to show.
    EXPECT_THROW(sequence.run(), std::runtime_error);
    EXPECT_TRUE(armed);

    armed = false;
    // The lambda holds opened by reference, so the same sequence sees the new value on its second
    // run.
    opened = false; // the table itself did not open: no timer
    EXPECT_THROW(sequence.run(), std::runtime_error);
    EXPECT_FALSE(armed);
}

TEST(Placement, FlushRightAndFiftyAboveTheBottomOfTheWholeMonitor) {
    struct Case {
        QRect monitor;
        QSize outer;
        QPoint expected;
    };
    // x is the monitor's right edge less the window's width, y its bottom edge less the height and
    // 50. First case: 1920 - 167 = 1753 and 1080 - 245 - 50 = 785. The monitor's own origin is
    // added, so negative coordinates work alike.
    const Case cases[] = {
        {{0, 0, 1920, 1080}, {167, 245}, {1753, 785}},        {{0, 0, 1280, 1024}, {161, 236}, {1119, 738}},
        {{1920, 0, 2560, 1440}, {200, 300}, {4280, 1090}},    // primary right of another monitor
        {{-1280, -200, 1280, 1024}, {161, 236}, {-161, 538}}, // primary left of and above the origin
        {{0, 0, 150, 200}, {161, 236}, {-11, -86}},           // larger than the monitor: the rule holds
    };
    for (const Case& c : cases)
        EXPECT_EQ(settingsWindowPosition(c.monitor, c.outer), c.expected);
}

TEST(Placement, TheComingBirthdaysOpenLeftOfTheSettingsWindowNeverOverIt) {
    struct Case {
        QRect monitor;
        QSize outer;
        int settingsWidth;
        QPoint expected;
    };
    // x also leaves room for the settings window: 1280 - 161 - 340 = 779. In the last case 400 -
    // 161 - 340 = -101 is raised to the left edge, 0, while y stays at 300 - 280 - 50 = -30.
    const Case cases[] = {
        {{0, 0, 1280, 1024}, {340, 280}, 161, {779, 694}},
        {{1920, 0, 2560, 1440}, {500, 300}, 169, {3811, 1090}}, // primary right of another monitor
        {{0, 0, 400, 300}, {340, 280}, 161, {0, -30}},          // too narrow for both: at the left edge
    };
    for (const Case& c : cases) {
        const QPoint at = upcomingWindowPosition(c.monitor, c.outer, c.settingsWidth);
        EXPECT_EQ(at, c.expected);
        const QSize settings(c.settingsWidth, 236);
        // Where the two widths together exceed the monitor, as with 340 + 161 on 400, an overlap
        // cannot be avoided and is not tested.
        if (c.monitor.width() >= c.outer.width() + c.settingsWidth) {
            EXPECT_FALSE(QRect(at, c.outer).intersects(QRect(settingsWindowPosition(c.monitor, settings), settings)));
        }
    }
}

TEST(FormColours, TextOnTheGreenIsReadableWhateverTheTheme) {
    // The ratio runs from 1 for equal colours to 21 for black on white, (1 + 0.05) / (0 + 0.05).
    EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(Qt::white, Qt::white), 1.0, 1e-9);
    EXPECT_NEAR(contrastRatio(QColor(0x76, 0x76, 0x76), Qt::white), 4.54, 0.01);
    // A dark theme's light text (Adwaita dark: #eeeeec) on the green measured about 1.2:1.
    struct Case {
        QColor themeText;
        QColor expected;
    };
    const Case cases[] = {
        {QColor(0xee, 0xee, 0xec), Qt::black}, // dark theme: replaced
        {QColor(0x2e, 0x34, 0x36), QColor(0x2e, 0x34, 0x36)}, // light theme's dark grey: kept
        {Qt::black, Qt::black},
        {QColor(0x88, 0x88, 0x88), Qt::black}, // a mid grey reads too faintly
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readableTextColour(kFormColour, c.themeText), c.expected) << c.themeText.name().toStdString();
        // Whichever colour was chosen, kept or replaced, it must reach the minimum; this ties the
        // expected colours to the rule behind them.
        EXPECT_GE(contrastRatio(readableTextColour(kFormColour, c.themeText), kFormColour), kMinimumTextContrast);
    }
    QPalette dark;
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xec));
    dark.setColor(QPalette::Base, QColor(0x2d, 0x2d, 0x2d));
    const QPalette form = formPalette(dark);
    EXPECT_EQ(form.color(QPalette::Window), kFormColour);
    // A palette holds separate colours for each group, so a fix to the active one alone would
    // leave disabled text unreadable.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        EXPECT_GE(contrastRatio(form.color(group, QPalette::WindowText), kFormColour), kMinimumTextContrast);
    EXPECT_EQ(form.color(QPalette::Base), QColor(0x2d, 0x2d, 0x2d)); // fields keep the theme's
}

TEST(TerminationSignalsTest, SigtermAndSigintArriveAsEvents) {
    // Must exist before the signals are raised: by default SIGTERM and SIGINT end the process.
    TerminationSignals termination;
    std::vector<int> received;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, [&](int s) { received.push_back(s); });
    ::raise(SIGTERM);
    ::raise(SIGINT);
    QElapsedTimer t;
    t.start();
    // The signals are reported from the event loop, so nothing is received until it turns. The
    // deadline makes a lost signal fail the comparison below.
    while (received.size() < 2 && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(received, (std::vector<int>{SIGTERM, SIGINT}));
}

TEST(ApplicationIcon, HoldsThePixelsOfTheThreeIconFiles) {
    const QIcon icon = applicationIcon();
    ASSERT_EQ(icon.availableSizes(), (QList<QSize>{{16, 16}, {32, 32}, {48, 48}}));
    for (const QSize& size : icon.availableSizes()) {
        const QString file = QStringLiteral(LUP_SOURCE_DIR "/data/lupWin-%1.png").arg(size.width());
        // Both images are brought to one format so that the pixel comparison is not upset by
        // different storage.
        const QImage expected = QImage(file).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage actual = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // A file that cannot be read gives an empty image, which stops the test here with the
        // file's name.
        ASSERT_EQ(expected.size(), size) << file.toStdString();
        ASSERT_EQ(actual.size(), size);
        // Counting first gives one message per icon size instead of one for each wrong pixel.
        int differing = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                differing += actual.pixel(x, y) != expected.pixel(x, y);
        EXPECT_EQ(differing, 0) << "pixels differ from " << file.toStdString();
    }
}

TEST(GraphicalSession, MissingOnlyWhenNothingTheToolkitWouldTryCanReachADisplay) {
    struct Case {
        std::map<std::string, QString> env;
        QString platformArgument;
        bool missing;
    };
    // In a list of platforms one that needs no display is enough, as in "xcb;offscreen"; what
    // follows a colon is a parameter and does not change the platform. A list of blanks counts as
    // no choice, so the display variables decide.
    const Case cases[] = {
        {{}, "", true},
        {{{"DISPLAY", ":0"}}, "", false},
        {{{"WAYLAND_DISPLAY", "wayland-0"}}, "", false},
        {{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, "", true}, // set but empty
        {{{"QT_QPA_PLATFORM", "offscreen"}}, "", false},
        {{{"QT_QPA_PLATFORM", "xcb"}}, "", true},
        {{{"QT_QPA_PLATFORM", "xcb:nograb"}}, "", true},
        {{{"QT_QPA_PLATFORM", "wayland"}}, "", false}, // may find the compositor's default socket
        {{{"QT_QPA_PLATFORM", "xcb;offscreen"}}, "", false},
        {{{"QT_QPA_PLATFORM", " ; "}}, "", true},
        {{{"QT_QPA_PLATFORM", "offscreen"}}, "xcb", true}, // the option counts before the variable
        {{{"QT_QPA_PLATFORM", "xcb"}}, "vnc", false},
        {{{"DISPLAY", ":1"}, {"QT_QPA_PLATFORM", "xcb"}}, "", false},
    };
    for (const Case& c : cases) {
        // The lookup sees only the case's own variables, so the desktop the tests run on does not
        // affect the result. An unset name gives an empty string.
        const lup::storage::EnvLookup env = [&](const char* name) {
            const auto it = c.env.find(name);
            return it == c.env.end() ? QString() : it->second;
        };
        std::string trace;
        for (const auto& [name, value] : c.env)
            trace += name + "=" + value.toStdString() + " ";
        // Names the failing case in the report; the trace lasts until the end of this round.
        SCOPED_TRACE(trace + "-platform " + c.platformArgument.toStdString());
        EXPECT_EQ(graphicalSessionMissing(env, c.platformArgument), c.missing);
    }
}

TEST(GraphicalSession, ThePlatformOptionIsReadFromTheArguments) {
    const char* withOption[] = {"lupWin", "-platform", "offscreen"};
    const char* withLongOption[] = {"lupWin", "--upcoming", "--platform", "vnc"};
    // The option is the last argument, so there is no value to read, and the result is empty as if
    // it had not been given.
    const char* withoutValue[] = {"lupWin", "-platform"};
    const char* without[] = {"lupWin", "--upcoming"};
    EXPECT_EQ(platformArgument(3, withOption), "offscreen");
    EXPECT_EQ(platformArgument(4, withLongOption), "vnc");
    EXPECT_EQ(platformArgument(2, withoutValue), "");
    EXPECT_EQ(platformArgument(2, without), "");
}
