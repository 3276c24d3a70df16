#include "shell/ComboBox.h"

#include "shell/DelimitedText.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionComplex>

namespace lup::shell {

namespace {

// The lead-time lists are 39 px wide; the desktop styles' arrow buttons leave too little of that for
// an entry such as "aus". A narrower arrow gives the edit field the room.
class NarrowArrowStyle final : public QProxyStyle {
public:
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget) const override {
        QRect rect = QProxyStyle::subControlRect(control, option, sub, widget);
        if (control != CC_ComboBox || (sub != SC_ComboBoxArrow && sub != SC_ComboBoxEditField)) return rect;
        const QRect arrow = QProxyStyle::subControlRect(control, option, SC_ComboBoxArrow, widget);
        const int spare = arrow.width() - kArrowWidth;
        if (spare <= 0) return rect;
        if (sub == SC_ComboBoxArrow) return rect.adjusted(spare, 0, 0, 0);
        return rect.adjusted(0, 0, spare, 0);
    }

private:
    static constexpr int kArrowWidth = 13;
};

// One style for every list: each proxy style makes a base style of its own when it is first used.
QStyle* narrowArrowStyle() {
    static QPointer<NarrowArrowStyle> style;
    if (!style) {
        style = new NarrowArrowStyle;
        style->setParent(QCoreApplication::instance());
    }
    return style;
}

} // namespace

ComboBox::ComboBox(QWidget* parent) : QComboBox(parent) {
    // Typing must not add items: the list holds only what the bindings put there.
    setInsertPolicy(QComboBox::NoInsert);
    // A pick in the drop-down part or a move with the keyboard puts the item's text into the field.
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0) return;
        m_text = itemText(index);
        m_typed = false;
    });
}

ComboBox::~ComboBox() {
    if (m_popup) m_popup->removeEventFilter(this);
}

void ComboBox::ensureEditable() {
    // The style, too, matters only once the list is seen, and making it is the dearest part of a list.
    if (QStyle* narrow = narrowArrowStyle(); style() != narrow) setStyle(narrow);
    if (isEditable()) return;
    const QString text = m_text;
    setEditable(true);
    setCompleter(nullptr);
    setEditText(text);
    lineEdit()->setAccessibleName(accessibleName());
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { m_typed = true; });
    connect(lineEdit(), &QLineEdit::editingFinished, this, [this] {
        if (m_refuseWhenEditingEnds) refuseUnofferedText();
    });
}

void ComboBox::showEvent(QShowEvent* event) {
    ensureEditable();
    QComboBox::showEvent(event);
}

QString ComboBox::Text() const {
    return isEditable() ? currentText() : m_text;
}

void ComboBox::setText(const QString& text) {
    m_text = text;
    m_typed = false;
    if (isEditable()) setEditText(text);
}

void ComboBox::setItemIndex(int index) {
    if (index < 0 || index >= count()) {
        setCurrentIndex(-1);
        setText(QString());
        return;
    }
    setCurrentIndex(index);
    m_text = itemText(index);
    m_typed = false;
}

void ComboBox::setSpokenName(const QString& name) {
    setAccessibleName(name);
    if (lineEdit()) lineEdit()->setAccessibleName(name);
}

int ComboBox::IndexOf(const QString& text) const {
    for (int i = 0; i < count(); ++i) {
        if (itemText(i).compare(text, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

QString ComboBox::ItemText(int index) const {
    if (index < 0 || index >= count()) return QString();
    return itemText(index);
}

void ComboBox::setDelimitedText(const QString& text) {
    setEntries(splitDelimitedText(text));
}

void ComboBox::setEntries(const QStringList& entries) {
    const QString kept = Text();
    clear();
    addItems(entries);
    // Adding to an empty list selects its first item; the refilled list has no selection.
    setCurrentIndex(-1);
    setText(kept);
}

void ComboBox::refuseUnofferedText() {
    if (m_typed && !fieldIndex()) settleTypedText();
}

std::optional<int> ComboBox::fieldIndex() const {
    if (!m_typed) return ItemIndex();
    const QString typed = currentText().trimmed();
    if (const int index = IndexOf(typed); index >= 0) return index;
    bool isNumber = false;
    const int number = typed.toInt(&isNumber);
    for (int i = 0; isNumber && i < count(); ++i) {
        bool itemIsNumber = false;
        if (itemText(i).toInt(&itemIsNumber) == number && itemIsNumber) return i;
    }
    return std::nullopt;
}

void ComboBox::settleTypedText() {
    if (!m_typed) return;
    const std::optional<int> index = fieldIndex();
    if (index) {
        setItemIndex(*index);
        return;
    }
    const QString typed = currentText();
    setText(m_text);
    emit typedTextRefused(typed);
}

void ComboBox::showPopup() {
    ensureEditable();
    settleTypedText();
    QComboBox::showPopup();
    if (!m_popup) {
        // Qt closes the drop-down part in several ways (a pick, Escape, a click elsewhere, another window
        // taking the focus), not all of them through hidePopup(); its window's hiding is what they share.
        m_popup = view()->window();
        m_popup->installEventFilter(this);
    }
    // An empty list does not drop down.
    m_droppedDown = m_popup->isVisible();
}

bool ComboBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_popup && event->type() == QEvent::Hide && m_droppedDown) {
        m_droppedDown = false;
        // A click on an item or Enter closes the list first and sets the picked item only afterwards,
        // in the same call: reporting the close-up from the event loop lets the receiver read the pick.
        QMetaObject::invokeMethod(
            this, [this] { emit closeUp(); }, Qt::QueuedConnection);
    }
    return QComboBox::eventFilter(watched, event);
}

} // namespace lup::shell
