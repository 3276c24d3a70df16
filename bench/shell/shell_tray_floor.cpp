// The floor for the start-up benchmark: the least a Qt tray program does (application object, tray
// icon with a two-item menu, message loop). Prints "floor: ready" when its icon is shown.
#include <QApplication>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QPixmap pixmap(32, 32);
    pixmap.fill(QColor(181, 237, 183));
    QMenu menu;
    menu.addAction(QStringLiteral("Einstellungen"));
    menu.addAction(QStringLiteral("Beenden"), &app, &QApplication::quit);
    QSystemTrayIcon icon{QIcon(pixmap)};
    icon.setToolTip(QStringLiteral("Wiegenfestwecker"));
    icon.setContextMenu(&menu);
    icon.show();
    std::puts("floor: ready");
    std::fflush(stdout);
    return QApplication::exec();
}
