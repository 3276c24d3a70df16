// One run of a profile at a time (see ProfileLock.h).
#include "ProfileLock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace lup::send {

// The constructor prepares the folder, opens the lock file and retries flock until it succeeds or
// the wait is over; the destructor gives the lock back. A constructor that throws never reaches
// the destructor, so the failure paths after open close fd_ themselves.
ProfileLock::ProfileLock(const QString& path, int waitMs, const QString& whose) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir(folder).exists()) {
        if (!QDir().mkpath(folder))
            throw std::runtime_error(QStringLiteral("cannot create the folder %1").arg(folder).toStdString());
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // O_CLOEXEC keeps a program started by exec from inheriting the descriptor and holding the
    // lock beyond this run.
    fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0)
        throw std::runtime_error(
            QStringLiteral("cannot open %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))).toStdString());
    QElapsedTimer waited;
    waited.start();
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            // Taken before close, which may change errno.
            const QString why = QString::fromLocal8Bit(std::strerror(errno));
            ::close(fd_);
            throw std::runtime_error(QStringLiteral("cannot lock %1: %2").arg(path, why).toStdString());
        }
        // Checked after a failed try, so a wait of 0 still makes one attempt.
        if (waited.elapsed() >= waitMs) {
            ::close(fd_);
            throw ProfileBusy(QStringLiteral("another run of %1 is still going (it holds %2); nothing done")
                                  .arg(whose, path)
                                  .toStdString());
        }
        QThread::msleep(100);
    }
}

ProfileLock::~ProfileLock() {
    ::close(fd_); // closing the last descriptor releases the flock
}

} // namespace lup::send
