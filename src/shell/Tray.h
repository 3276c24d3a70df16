// The tray presence: the icon with its hint, the popup menu with its three items, and the balloon.
// Left clicks do nothing; the menu opens on a right click (handled by the tray host through Qt).
#pragma once

#include "reminders/Notification.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

namespace lup::shell {

// The application's own icon (embedded resource, 16, 32 and 48 pixels).
QIcon applicationIcon();

// Also the notification centre's fallback when no notification service runs.
class Tray : public QObject, public reminders::BalloonFallback {
    Q_OBJECT
public:
    static constexpr int kHintLimit = 127;
    static constexpr int kBalloonTitleLimit = 63;
    static constexpr int kBalloonTextLimit = 255;
    static constexpr int kBalloonTimeoutMs = 10000;

    explicit Tray(QObject* parent = nullptr);
    ~Tray() override;

    QMenu PopupMenu;
    QAction* popSettings; // "Einstellungen"
    QAction* popUpcoming; // "Nächste Geburtstage"
    QAction* popClose;    // "Beenden"

    // Adds the icon to the tray or removes it.
    void setVisible(bool visible);
    bool isVisible() const { return m_icon.isVisible(); }

    // Tooltip, cut to 127 characters.
    QString hint() const { return m_hint; }
    void setHint(const QString& hint);

    // A balloon at the icon with the information icon for 10 s; only while the icon is visible.
    // Title and text are cut to 63 and 255 characters.
    void showBalloon(const QString& title, const QString& text) override;

    // Whether the desktop offers a tray at all.
    static bool available();

signals:
    // A balloon was handed to the tray host (after cutting).
    void balloonShown(const QString& title, const QString& text);

private:
    QSystemTrayIcon m_icon;
    QString m_hint;
};

} // namespace lup::shell
