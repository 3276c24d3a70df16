#include "shell/Tray.h"

#include <QImageReader>
#include <QPixmap>

// The icon's resources are compiled into this static library, where nothing refers to them: without
// this call the linker leaves them out of the program and the tray shows an empty icon.
static void registerIconResources() {
    Q_INIT_RESOURCE(lupWin);
}

namespace lup::shell {

QIcon applicationIcon() {
    registerIconResources();
    QIcon icon;
    for (const char* name : {":/lupWin/lupWin-16.png", ":/lupWin/lupWin-32.png", ":/lupWin/lupWin-48.png"}) {
        // Read as PNG outright: guessing the format first loads every image-format plugin installed.
        QImageReader reader(QString::fromLatin1(name), "png");
        reader.setAutoDetectImageFormat(false);
        icon.addPixmap(QPixmap::fromImage(reader.read()));
    }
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
