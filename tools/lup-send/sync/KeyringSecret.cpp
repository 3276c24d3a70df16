// Secrets in the desktop's Secret Service through QtKeychain (see Secrets.h).
#include "Secrets.h"

#ifdef LUP_HAVE_QTKEYCHAIN
#include <qt6keychain/keychain.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#endif
#include <QEventLoop>
#include <QTimer>

namespace lup::send {

namespace {

constexpr auto kService = "lup-send";

#ifdef LUP_HAVE_QTKEYCHAIN
// The names a keyring takes on the session bus (the Secret Service of GNOME Keyring and KeePassXC,
// KWallet's own).
const char* const kServiceNames[] = {"org.freedesktop.secrets", "org.kde.kwalletd6", "org.kde.kwalletd5"};

// QtKeychain tells a missing keyring as a missing entry (reading) or as a D-Bus error (writing): the
// bus is asked, so that the user learns the reason. activatable: also a service the bus would start.
bool serviceAvailable(bool activatable) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return false;
    const QStringList startable = activatable ? bus.interface()->activatableServiceNames().value() : QStringList();
    for (const char* name : kServiceNames)
        if (bus.interface()->isServiceRegistered(QString::fromLatin1(name)).value() ||
            startable.contains(QString::fromLatin1(name)))
            return true;
    return false;
}

[[noreturn]] void notAvailable() {
    const bool bus = QDBusConnection::sessionBus().isConnected();
    throw SecretError(QStringLiteral("the keyring service is not available: %1; start GNOME Keyring or KWallet, or "
                                     "use password = file:PATH")
                          .arg(bus ? QStringLiteral("nothing on the session bus offers the Secret Service")
                                   : QStringLiteral("there is no session bus (DBUS_SESSION_BUS_ADDRESS)"))
                          .toStdString());
}

// Runs the job to its end; QtKeychain answers through the event loop.
void run(QKeychain::Job& job, int timeoutMs, const QString& what) {
    if (!serviceAvailable(true)) notAvailable();
    job.setAutoDelete(false);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    job.start();
    if (!finished) loop.exec();
    if (!finished && !serviceAvailable(false)) notAvailable();
    if (!finished) throw SecretError(QStringLiteral("the Secret Service did not answer (%1)").arg(what).toStdString());
    if (job.error() != QKeychain::NoError && !serviceAvailable(false)) notAvailable(); // it could not be started
    if (job.error() == QKeychain::EntryNotFound)
        throw SecretError(QStringLiteral("the keyring holds no password for %1 (lup-send sync --store-password "
                                         "stores one)")
                              .arg(what)
                              .toStdString());
    if (job.error() != QKeychain::NoError)
        throw SecretError(
            QStringLiteral("the keyring cannot be used for %1: %2").arg(what, job.errorString()).toStdString());
}
#endif

} // namespace

#ifdef LUP_HAVE_QTKEYCHAIN
QString KeyringSecret::read() {
    QKeychain::ReadPasswordJob job(QString::fromLatin1(kService));
    job.setKey(key_);
    run(job, timeoutMs_, key_);
    return job.textData();
}

void KeyringSecret::write(const QString& secret) {
    QKeychain::WritePasswordJob job(QString::fromLatin1(kService));
    job.setKey(key_);
    job.setTextData(secret);
    run(job, timeoutMs_, key_);
}
#else
QString KeyringSecret::read() {
    throw SecretError("this lup-send was built without keyring support; use file:PATH or env:NAME");
}
void KeyringSecret::write(const QString&) {
    read();
}
#endif

} // namespace lup::send
