// Entry lists of the drop-down lists: splitting a delimited text, and the list behaviour around it
// (refill keeps the edit text and drops the selection, lookup ignores case, index -1 empties the field,
// a narrow arrow once shown).
#include "fakes/shell_Fakes.h"
#include "shell/ComboBox.h"
#include "shell/DelimitedText.h"
#include "shell/LanguageTexts.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <gtest/gtest.h>

using lup::shell::ComboBox;
using lup::shell::splitDelimitedText;

TEST(DelimitedText, SplitsAsTheEntryListRuleSays) {
    struct Case {
        const char* text;
        QStringList entries;
    };
    const Case cases[] = {
        {"DE,EN", {"DE", "EN"}},
        {"DE EN", {"DE", "EN"}},
        {"DE, EN", {"DE", "EN"}},
        {"DE ,\t EN", {"DE", "EN"}},
        {"DE,,EN", {"DE", "", "EN"}},
        {"DE,", {"DE", ""}},
        {"DE,,", {"DE", "", ""}},
        {",DE", {"", "DE"}},
        {"DE, ", {"DE"}}, // the comma is not the very last character
        {"", {}},
        {"  \n ", {}},
        {"  aus,2,3 ", {"aus", "2", "3"}},
        {"\"a b,c\",d", {"a b,c", "d"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"\"\",x", {"", "x"}},
        {"\"open quote, rest", {"open quote, rest"}},
        {"\"ab\"cd", {"ab", "cd"}},
        {"Ä,ö", {"Ä", "ö"}},
        {"\x01"
         "DE\x1f"
         "EN",
         {"DE", "EN"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(splitDelimitedText(QString::fromUtf8(c.text)), c.entries) << "text: " << c.text;
}

TEST(DelimitedText, StopsAtNul) {
    const QString text = QStringLiteral("DE,") + QChar(u'\0') + QStringLiteral("EN");
    EXPECT_EQ(splitDelimitedText(text), QStringList({"DE", ""}));
}

// The list behaves the same before its edit field exists (never shown) and after.
class ComboBoxEntries : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (GetParam()) list.show();
        ASSERT_EQ(list.isEditable(), GetParam());
    }
    ComboBox list;
};

TEST_P(ComboBoxEntries, RefillKeepsTheEditTextAndDropsTheSelection) {
    list.setDelimitedText(QStringLiteral("DE,EN"));
    list.setItemIndex(1);
    ASSERT_EQ(list.Text(), "EN");

    list.setDelimitedText(QStringLiteral("aus,2,3"));
    EXPECT_EQ(list.count(), 3);
    EXPECT_EQ(list.ItemIndex(), -1);
    EXPECT_EQ(list.Text(), "EN");
    EXPECT_EQ(list.SelectedText(), "");

    list.setDelimitedText(QString());
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.Text(), "EN");
}

TEST_P(ComboBoxEntries, LookupIgnoresCaseAndIndexMinusOneEmptiesTheField) {
    list.setDelimitedText(QStringLiteral("DE,EN,,Aus"));
    EXPECT_EQ(list.IndexOf("en"), 1);
    EXPECT_EQ(list.IndexOf("AUS"), 3);
    EXPECT_EQ(list.IndexOf(""), 2);
    EXPECT_EQ(list.IndexOf("FR"), -1);
    EXPECT_EQ(list.ItemText(-1), "");
    EXPECT_EQ(list.ItemText(7), "");

    list.setItemIndex(0);
    EXPECT_EQ(list.Text(), "DE");
    list.setItemIndex(-1);
    EXPECT_EQ(list.ItemIndex(), -1);
    EXPECT_EQ(list.Text(), "");
    list.setItemIndex(9); // outside the list: as -1
    EXPECT_EQ(list.ItemIndex(), -1);
    EXPECT_EQ(list.Text(), "");
}

TEST_P(ComboBoxEntries, TypingAddsNoItemAndClosingTheDropDownIsReportedOnceFromTheLoop) {
    list.setDelimitedText(QStringLiteral("DE,EN"));
    int closeUps = 0;
    QObject::connect(&list, &ComboBox::closeUp, [&] { ++closeUps; });
    list.setText(QStringLiteral("FR"));
    EXPECT_EQ(list.count(), 2);
    list.hidePopup(); // as Qt does when the list is hidden: nothing was dropped down
    QCoreApplication::processEvents();
    EXPECT_EQ(closeUps, 0);
    list.showPopup();
    list.hidePopup();
    EXPECT_EQ(closeUps, 0); // not yet: a pick is set only after the list has closed
    QCoreApplication::processEvents();
    EXPECT_EQ(closeUps, 1);
    // Closed without hidePopup (as when the application loses the focus): reported all the same.
    list.showPopup();
    list.view()->window()->hide();
    QCoreApplication::processEvents();
    EXPECT_EQ(closeUps, 2);
    // The edit field, made at the latest when the list drops down, shows what was set before.
    EXPECT_TRUE(list.isEditable());
    EXPECT_EQ(list.Text(), "FR");
    EXPECT_EQ(list.count(), 2);
}

INSTANTIATE_TEST_SUITE_P(BeforeAndAfterFirstShow, ComboBoxEntries, ::testing::Bool());

TEST(ComboBoxArrow, NarrowOnceTheListIsShownLeavingTheRestToTheEditField) {
    QWidget window;
    window.resize(60, 40);
    auto* list = new ComboBox(&window);
    list->setGeometry(8, 8, 39, 21);
    window.show();
    QStyleOptionComboBox option;
    option.initFrom(list);
    option.editable = list->isEditable();
    option.subControls = QStyle::SC_All;
    auto rect = [&](const QStyle* style, QStyle::SubControl sub) {
        return style->subControlRect(QStyle::CC_ComboBox, &option, sub, list);
    };
    const QRect desktopArrow = rect(QApplication::style(), QStyle::SC_ComboBoxArrow);
    const QRect desktopField = rect(QApplication::style(), QStyle::SC_ComboBoxEditField);
    ASSERT_GT(desktopArrow.width(), 13) << "the desktop style's arrow is narrow already";
    const QRect arrow = rect(list->style(), QStyle::SC_ComboBoxArrow);
    const QRect field = rect(list->style(), QStyle::SC_ComboBoxEditField);
    EXPECT_EQ(arrow.width(), 13);
    EXPECT_EQ(arrow.right(), desktopArrow.right());
    EXPECT_EQ(field.width(), desktopField.width() + desktopArrow.width() - 13);
}

// The language list offers the row's entries, then every row's code they lack, in the rows' order.
TEST(OfferedLanguages, TheRowsEntriesThenTheCodesOfTheOtherRows) {
    struct Case {
        const char* selection;
        QStringList rowCodes;
        QStringList offered;
    };
    const Case cases[] = {
        {"DE,EN", {"DE", "EN"}, {"DE", "EN"}},
        {"DE,EN", {"DE", "EN", "FR", "JA"}, {"DE", "EN", "FR", "JA"}},
        {"DE,EN,FR,JA", {"JA", "FR", "EN", "DE"}, {"DE", "EN", "FR", "JA"}},
        {"DE,,EN", {"DE", "EN", "FR"}, {"DE", "", "EN", "FR"}}, // the row's own entries as they are
        {"DE,XX", {"DE", "EN"}, {"DE", "XX", "EN"}},           // an entry without a row stays
        {"de,EN", {"DE", "EN"}, {"de", "EN", "DE"}},            // codes are compared as written
        {"", {"DE", "", "EN", "DE"}, {"DE", "EN"}},             // no empty code, none twice
    };
    for (const Case& c : cases)
        EXPECT_EQ(lup::shell::offeredLanguages(c.selection, c.rowCodes), c.offered) << c.selection;
}
