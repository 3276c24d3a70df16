// Under a real X server (Xvfb) at 96 dpi with the window's own font: every caption and list entry of
// every language fits its control in the settings window, the built-in pairing-code caption too. The
// languages are chosen as the user chooses them, through the language list; each is photographed into
// LUP_SCREENSHOT_DIR when set.
#include "WindowHarness.h"
#include "shell/LanguageTexts.h"
#include "shell/Translations.h"

#include <QDir>
#include <QStyleOptionButton>

using lup::shell::TlupWinForm;
using lup::shell::testing::Hand;
using lup::shell::testing::WindowHarness;

namespace {

int textWidth(const QWidget& control, const QString& text) {
    return control.fontMetrics().horizontalAdvance(text);
}

// What does not fit, one line each; empty when everything does.
QStringList misfits(TlupWinForm& f) {
    QStringList out;
    auto check = [&](const QWidget& control, const QString& text, int room) {
        const int width = textWidth(control, text);
        if (width > room)
            out << QStringLiteral("%1: '%2' is %3 px wide, room for %4")
                       .arg(control.objectName(), text)
                       .arg(width)
                       .arg(room);
    };
    // Labels size themselves to their text; what counts is that they end before the control to their
    // right, or inside the margin the store button keeps to the window's edge.
    const int rightEdge = f.btnSettingsStore->geometry().right();
    const std::pair<QLabel*, int> labels[] = {
        {f.lblSettingsLanguage, f.edtSettingsLanguage->x() - 1},
        {f.lblReminderHeadline, rightEdge},
        {f.lblReminder2, rightEdge},
        {f.lblReminder3, rightEdge},
        {f.lblReminder4, rightEdge},
        {f.lblPairingCode, f.lblPairingCodeValue->x() - 1}, // a built-in caption, translated
    };
    for (const auto& [label, right] : labels) {
        check(*label, label->text(), label->width());
        check(*label, label->text(), right - label->x() + 1);
    }

    QStyleOptionButton box;
    box.initFrom(f.edtReminder1);
    box.text = f.edtReminder1->text();
    check(*f.edtReminder1, box.text,
          f.style()->subElementRect(QStyle::SE_CheckBoxContents, &box, f.edtReminder1).width());

    QStyleOptionButton button;
    button.initFrom(f.btnSettingsStore);
    button.text = f.btnSettingsStore->text();
    check(*f.btnSettingsStore, button.text,
          f.style()->subElementRect(QStyle::SE_PushButtonContents, &button, f.btnSettingsStore).width());

    for (lup::shell::ComboBox* list : {f.edtSettingsLanguage, f.edtReminder2, f.edtReminder3, f.edtReminder4}) {
        // The list's edit field; a line edit keeps a margin of 2 px on either side of its text.
        const QLineEdit* field = list->lineEdit();
        const QMargins margins = field ? field->textMargins() : QMargins();
        const int room = field ? field->contentsRect().width() - margins.left() - margins.right() - 4
                               : list->width();
        for (int i = 0; i < list->count(); ++i)
            check(*list, list->itemText(i), room);
    }
    return out;
}

TEST(LanguageFit, EveryCaptionOfEveryLanguageFitsItsControlAt96Dpi) {
    WindowHarness h;
    TlupWinForm& f = h.start();
    f.popSettingsClick();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    ASSERT_EQ(f.logicalDpiY(), 96) << "the test measures at 96 dpi";
    const QString screens = qEnvironmentVariable("LUP_SCREENSHOT_DIR");
    if (!screens.isEmpty()) {
        ASSERT_TRUE(QDir().mkpath(screens));
    }

    QMap<QString, QString> storeCaptions;
    const QString pairs = h.value("SELECT group_concat(Language || '=' || Reminder5, '|') FROM Language");
    for (const QString& pair : pairs.split('|'))
        storeCaptions.insert(pair.section('=', 0, 0), pair.section('=', 1));
    const int count = f.edtSettingsLanguage->count();
    ASSERT_EQ(count, 10) << "every row offers every language";
    for (int i = 0; i < count; ++i) {
        const QString code = f.edtSettingsLanguage->itemText(i);
        SCOPED_TRACE(code.toStdString());
        Hand hand(*f.edtSettingsLanguage);
        hand.dropDown();
        hand.clickItem(i);
        ASSERT_TRUE(QTest::qWaitFor([&] { return h.value("SELECT Language FROM Data") == code; }, 5000))
            << "the choice was not stored";
        ASSERT_EQ(f.edtSettingsLanguage->SelectedText(), code);
        ASSERT_EQ(f.edtSettingsLanguage->count(), count) << "the row lists every language";
        // The window shows this row's captions (not the previous language's).
        EXPECT_EQ(f.btnSettingsStore->text(), storeCaptions.value(code));
        // The built-in texts follow the same code.
        EXPECT_EQ(lup::shell::builtInLanguage(), code);
        EXPECT_EQ(f.lblPairingCode->text(), lup::shell::builtInCaptions().pairingCode);
        if (code != "EN") {
            EXPECT_NE(f.lblPairingCode->text(), "Pairing code") << "no translation";
        }
        EXPECT_EQ(misfits(f), QStringList());
        if (!screens.isEmpty()) {
            EXPECT_TRUE(f.grab().save(QDir(screens).filePath("settings-" + code + ".png"))) << "screenshot";
        }
    }
}

} // namespace
