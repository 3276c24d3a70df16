#include "shell/Tray.h"

namespace lup::shell {

QIcon applicationIcon() {
    QIcon icon;
    icon.addFile(QStringLiteral(":/lupWin/lupWin-16.png"), QSize(16, 16));
    icon.addFile(QStringLiteral(":/lupWin/lupWin-32.png"), QSize(32, 32));
    icon.addFile(QStringLiteral(":/lupWin/lupWin-48.png"), QSize(48, 48));
    return icon;
}

Tray::Tray(QObject* parent) : QObject(parent) {
    popSettings = PopupMenu.addAction(QStringLiteral("Einstellungen"));
    popSettings->setObjectName(QStringLiteral("popSettings"));
    popClose = PopupMenu.addAction(QStringLiteral("Beenden"));
    popClose->setObjectName(QStringLiteral("popClose"));
    m_icon.setIcon(applicationIcon());
    m_icon.setContextMenu(&PopupMenu);
    setHint(QStringLiteral("Wiegenfestwecker"));
}

Tray::~Tray() {
    m_icon.setContextMenu(nullptr);
    m_icon.hide();
}

void Tray::setVisible(bool visible) {
    m_icon.setVisible(visible);
}

void Tray::setHint(const QString& hint) {
    m_hint = hint.left(kHintLimit);
    m_icon.setToolTip(m_hint);
}

void Tray::showBalloon(const QString& title, const QString& text) {
    if (!m_icon.isVisible()) return;
    const QString t = title.left(kBalloonTitleLimit);
    const QString b = text.left(kBalloonTextLimit);
    m_icon.showMessage(t, b, QSystemTrayIcon::Information, kBalloonTimeoutMs);
    emit balloonShown(t, b);
}

bool Tray::available() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

} // namespace lup::shell
