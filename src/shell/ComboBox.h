// An editable drop-down list with the few operations the settings window needs: an item index whose
// -1 empties the edit field, a position lookup that ignores case, refilling from a delimited text, close-up.
#pragma once

#include <QComboBox>
#include <QPointer>
#include <QString>

namespace lup::shell {

class ComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit ComboBox(QWidget* parent = nullptr);
    ~ComboBox() override;

    int ItemIndex() const { return currentIndex(); }
    // -1 selects nothing and empties the edit field; an index outside the list does the same.
    void setItemIndex(int index);

    // Position of the first item equal to text without regard to case; -1 when none is.
    int IndexOf(const QString& text) const;
    // Text of item index; "" for -1 or any index outside the list.
    QString ItemText(int index) const;
    // Text of the selected item ("" when none is selected).
    QString SelectedText() const { return ItemText(ItemIndex()); }

    // The edit field's text.
    QString Text() const;
    void setText(const QString& text);

    // Replaces every item by the entries of text (see splitDelimitedText). The edit field keeps its
    // text; afterwards no item is selected.
    void setDelimitedText(const QString& text);

    // The edit field itself is made when the list is first shown: it is the first thing that needs
    // fonts, and an application that lives in the tray should not pay for them at start. The list's
    // style (a narrower arrow, shared by all lists) is set then too.
    void ensureEditable();

    // Before the list drops down, a text the user typed into the edit field that names an item
    // (without regard to case) selects that item; one that names none is dropped, and the field shows
    // again what it showed before.
    void showPopup() override;

signals:
    // The drop-down part has closed, whether or not the selection changed. Sent once per drop-down,
    // after the toolkit has set the item the user picked (a click or Enter picks only after the list
    // has closed), so a receiver always reads the pick; it comes from the event loop.
    void closeUp();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void takeTypedText();

    // The edit field's text until the edit field exists; afterwards the text last set by the program
    // or by selecting an item, which a typed text that names no item falls back to.
    QString m_text;
    bool m_typed = false;       // the user typed into the edit field since the text was last set
    bool m_droppedDown = false; // the drop-down part is shown and its closing not yet reported
    QPointer<QWidget> m_popup;  // the drop-down part's window, watched for its hiding
};

} // namespace lup::shell
