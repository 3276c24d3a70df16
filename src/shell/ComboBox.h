// An editable drop-down list with the few operations the settings window needs: an item index whose
// -1 empties the edit field, a position lookup that ignores case, refilling from a delimited text, close-up.
#pragma once

#include <QComboBox>
#include <QPointer>
#include <QString>
#include <optional>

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
    // The same with the entries given.
    void setEntries(const QStringList& entries);

    // The edit field itself is made when the list is first shown: it is the first thing that needs
    // fonts, and an application that lives in the tray should not pay for them at start. The list's
    // style (a narrower arrow, shared by all lists) is set then too.
    void ensureEditable();

    // The item the edit field names: the selected one (-1: none) while the user has typed nothing
    // since, else the item equal to the typed text without regard to case and surrounding blanks,
    // a whole number also by its value ("07" names "7"); empty when the typed text names no item.
    std::optional<int> fieldIndex() const;
    // Whether the user typed into the edit field since the program or a pick last set it.
    bool typed() const { return m_typed; }
    // A typed text that names an item selects it; one that names none is dropped (the field shows
    // again what it showed before) and typedTextRefused tells which text it was.
    void settleTypedText();
    // Only the refusal of settleTypedText: a typed text that names an item stays as typed.
    void refuseUnofferedText();
    // The name a screen reader speaks for the list and for its edit field.
    void setSpokenName(const QString& name);

    // Forgets a typed text: the field shows again what the program or a pick last set.
    void dropTypedText() {
        if (m_typed) setText(m_text);
    }
    // Refuses a typed text that names no item also when the edit field is left or Enter is pressed.
    void setRefuseWhenEditingEnds(bool refuse) { m_refuseWhenEditingEnds = refuse; }

    // Before the list drops down, the typed text is settled.
    void showPopup() override;

signals:
    // A text the user typed names no item and was dropped.
    void typedTextRefused(const QString& typed);
    // The drop-down part has closed, whether or not the selection changed. Sent once per drop-down,
    // after the toolkit has set the item the user picked (a click or Enter picks only after the list
    // has closed), so a receiver always reads the pick; it comes from the event loop.
    void closeUp();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:

    // The edit field's text until the edit field exists; afterwards the text last set by the program
    // or by selecting an item, which a typed text that names no item falls back to.
    QString m_text;
    bool m_typed = false;       // the user typed into the edit field since the text was last set
    bool m_refuseWhenEditingEnds = false;
    bool m_droppedDown = false; // the drop-down part is shown and its closing not yet reported
    QPointer<QWidget> m_popup;  // the drop-down part's window, watched for its hiding
};

} // namespace lup::shell
