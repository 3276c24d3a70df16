/*
 * Hands the toolkit a factory, describe(), that picks the accessible interface for a handful of
 * classes. Qt calls it with a class name from the object's meta-object chain, starting at the most
 * derived class, and a null answer makes it go on to other factories or to the base class. Lists
 * get an interface that reads the live widget at each query, so it stores no text or state of its
 * own.
 */
#include "shell/Accessibility.h"

#include <QAccessible>
#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLineEdit>

namespace lup::shell {

namespace {

// An editable drop-down list: name from the list's accessible name (else its label, through the
// label's buddy), value the text in its field, and the action that drops it down.
class NamedComboBoxAccessible final : public QAccessibleWidget {
public:
    explicit NamedComboBoxAccessible(QComboBox* list) : QAccessibleWidget(list, QAccessible::ComboBox) {
        addControllingSignal(QStringLiteral("currentIndexChanged(int)"));
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return list()->currentText();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = list()->view() && list()->view()->isVisible();
        s.editable = list()->isEditable();
        return s;
    }

    QStringList actionNames() const override {
        return QStringList{showMenuAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& actionName) override {
        // showPopup() is virtual, so a ComboBox settles its typed text here just as it does when
        // the user drops it down.
        if (actionName == showMenuAction())
            list()->showPopup();
        else
            QAccessibleWidget::doAction(actionName);
    }

private:
    QComboBox* list() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* describe(const QString& key, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) return nullptr;
    if (key == QLatin1String("lup::shell::TlupWinForm")) return new QAccessibleWidget(widget, QAccessible::Dialog);
    if (key == QLatin1String("lup::shell::UpcomingWindow")) return new QAccessibleWidget(widget, QAccessible::Window);
    // Objects of classes derived from QWidget can reach this key too, through their base class, so
    // the window flag and the object name narrow it to one window.
    if (key == QLatin1String("QWidget") && widget->isWindow() && widget->objectName() == QLatin1String("NoticeWindow"))
        return new QAccessibleWidget(widget, QAccessible::Dialog);
    if (key == QLatin1String("lup::shell::ComboBox")) return new NamedComboBoxAccessible(static_cast<QComboBox*>(widget));
    return nullptr;
}

} // namespace

void ensureAccessibleRoles() {
    // The static's initialiser runs on the first call alone, so later calls do not install the
    // factory a second time.
    static const bool installed = [] {
        QAccessible::installFactory(&describe);
        return true;
    }();
    (void)installed;
}

} // namespace lup::shell
