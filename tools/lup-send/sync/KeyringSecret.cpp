// Secrets in the desktop's Secret Service through QtKeychain (see Secrets.h).
#include "Secrets.h"

#ifdef LUP_HAVE_QTKEYCHAIN
#include <qt6keychain/keychain.h>
#endif
#include <QEventLoop>
#include <QTimer>

namespace lup::send {

namespace {

constexpr auto kService = "lup-send";

#ifdef LUP_HAVE_QTKEYCHAIN
// Runs the job to its end; QtKeychain answers through the event loop.
void run(QKeychain::Job& job, int timeoutMs, const QString& what) {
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
    if (!finished) throw SecretError(QStringLiteral("the Secret Service did not answer (%1)").arg(what).toStdString());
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
