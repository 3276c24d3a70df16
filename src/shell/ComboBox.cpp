#include "shell/ComboBox.h"

#include "shell/DelimitedText.h"

#include <QLineEdit>
#include <QSignalBlocker>

namespace lup::shell {

ComboBox::ComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    // Typing must not add items: the list holds only what the bindings put there.
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
}

void ComboBox::setItemIndex(int index) {
    if (index < 0 || index >= count()) {
        setCurrentIndex(-1);
        setEditText(QString());
        return;
    }
    setCurrentIndex(index);
}

int ComboBox::IndexOf(const QString& text) const {
    for (int i = 0; i < count(); ++i) {
        if (itemText(i).compare(text, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString ComboBox::ItemText(int index) const {
    if (index < 0 || index >= count())
        return QString();
    return itemText(index);
}

void ComboBox::setText(const QString& text) { setEditText(text); }

void ComboBox::setDelimitedText(const QString& text) {
    const QString kept = currentText();
    clear();
    addItems(splitDelimitedText(text));
    // Adding to an empty list selects its first item; the refilled list has no selection.
    setCurrentIndex(-1);
    setEditText(kept);
}

void ComboBox::showPopup() {
    QComboBox::showPopup();
    m_droppedDown = true;
}

void ComboBox::hidePopup() {
    QComboBox::hidePopup();
    if (!m_droppedDown)
        return;
    m_droppedDown = false;
    emit closeUp();
}

} // namespace lup::shell
