// An editable drop-down list with the few operations the settings window needs: an item index whose
// -1 empties the edit field, a position lookup that ignores case, refilling from a delimited text, close-up.
#pragma once

#include <QComboBox>
#include <QString>

namespace lup::shell {

class ComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit ComboBox(QWidget* parent = nullptr);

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

    void showPopup() override;
    void hidePopup() override;

signals:
    // The drop-down part has closed, whether or not the selection changed.
    void closeUp();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString m_text; // the edit field's text until the edit field exists
    // Qt also calls hidePopup() when the list is hidden or loses focus with nothing dropped down.
    bool m_droppedDown = false;
};

} // namespace lup::shell
