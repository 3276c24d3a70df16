// The tray presence: the icon with its hint, the popup menu, and the balloon, which never drops
// what it is given. Left clicks do nothing; the menu opens on a right click (handled by the tray
// host through Qt).
#pragma once

#include "reminders/Notification.h"

#include <QAction>
#include <QIcon>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>
#include <functional>
#include <memory>

namespace lup::shell {

// The application's own icon (embedded resource, 16, 32 and 48 pixels).
QIcon applicationIcon();
// Its 48-pixel picture for the notification service.
reminders::NotificationImage applicationIconImage();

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

    // A balloon at the icon with the information icon for 10 s, title and text cut to 63 and 255
    // characters. Nothing is dropped: balloons are shown one after another (the next when the one
    // shown was clicked or its 10 s are over); while the icon is hidden they wait and follow once it
    // is visible again (a waiting balloon stands for a second one of the same title and text, as a
    // rescan presents what is due again); where the desktop has no tray at all they are listed at
    // once, whole, in a small non-modal window of their own ("NoticeWindow", closed with its OK
    // button). `shown`, when set, is called once the balloon or the window entry has been shown.
    void showBalloon(const QString& title, const QString& text, std::function<void()> shown) override;

    // Whether the desktop offers a tray at all.
    static bool available();
    // Replaces the question to Qt whether there is a tray (tests; empty: ask Qt).
    void setAvailability(std::function<bool()> available) { m_available = std::move(available); }
    // How long a balloon is shown before the next may follow (kBalloonTimeoutMs unless tests shorten it).
    void setBalloonTimeout(int ms) { m_balloonTimeoutMs = ms; }

signals:
    // A balloon was handed to the tray host (after cutting).
    void balloonShown(const QString& title, const QString& text);

private:
    struct Balloon {
        QString title;
        QString text;
        std::function<void()> shown;
    };
    bool trayAvailable() const { return m_available ? m_available() : available(); }
    void showWaiting();

    QSystemTrayIcon m_icon;
    QString m_hint;
    QList<Balloon> m_waiting;
    QTimer m_balloonTime; // runs while a balloon is shown
    std::function<bool()> m_available;
    int m_balloonTimeoutMs = kBalloonTimeoutMs;
    std::unique_ptr<QWidget> m_noticeWindow;
};

} // namespace lup::shell
