/*
 * Reads, replaces and changes small files with plain POSIX calls, and turns a failure that stops
 * the work into an exception naming the file. changePrivateFile() takes the lock, reads, hands the
 * content to the callback and writes what it returns. The read and write functions take no lock
 * themselves, so code that writes back something based on what it read must go through
 * changePrivateFile(). A plain reader still sees either the old or the new file whole, because the
 * new one is put in place by a rename.
 */
#include "companion/link/LockedPrivateFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lup::companion {

namespace {

// The error number is passed in because close() or unlink(), called before this, may change errno.
[[noreturn]] void fail(const QString& path, const QString& what, int err) {
    throw std::runtime_error(
        QStringLiteral("%1: %2 (%3)").arg(path, what, QString::fromLocal8Bit(std::strerror(err))).toStdString());
}

void makeFolder(const QString& folder) {
    if (QFileInfo(folder).isDir()) return;
    QDir().mkpath(QFileInfo(folder).absolutePath());
    // Only the last folder gets mode 0700. EEXIST is accepted because another process may have
    // made it since the check above, and a failed mkpath() shows up here as a failed mkdir().
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
        fail(folder, QStringLiteral("the folder cannot be created"), errno);
}

} // namespace

std::optional<QByteArray> readPrivateFile(const QString& path, qint64 maxBytes) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return std::nullopt;
        fail(path, QStringLiteral("cannot be read"), errno);
    }
    QByteArray content;
    char buffer[8192];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            fail(path, QStringLiteral("cannot be read"), err);
        }
        if (n == 0) break;
        content.append(buffer, n);
        // Checked after each chunk, so a file that grows while it is read is refused too, at most
        // one buffer past the limit.
        if (content.size() > maxBytes) {
            ::close(fd);
            throw std::runtime_error(
                QStringLiteral("%1: larger than %2 bytes; not read").arg(path).arg(maxBytes).toStdString());
        }
    }
    ::close(fd);
    return content;
}

void writePrivateFile(const QString& path, const QByteArray& content) {
    const QString folder = QFileInfo(path).absolutePath();
    makeFolder(folder);
    // The temporary file lies in the same folder because rename() works only within one file
    // system. mkstemp() replaces the X's in this buffer, which then holds the real name.
    QByteArray tmpName = QFile::encodeName(folder + QStringLiteral("/.") + QFileInfo(path).fileName() +
                                           QStringLiteral(".XXXXXX"));
    const int fd = ::mkstemp(tmpName.data()); // mode 0600
    if (fd < 0) fail(path, QStringLiteral("cannot be written"), errno);
    const auto cleanupAndFail = [&](int err) {
        ::close(fd);
        ::unlink(tmpName.constData());
        fail(path, QStringLiteral("cannot be written"), err);
    };
    qsizetype done = 0;
    while (done < content.size()) {
        // write() may take fewer bytes than offered, so the loop goes on from where it stopped.
        const ssize_t n = ::write(fd, content.constData() + done, size_t(content.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) cleanupAndFail(n < 0 ? errno : EIO);
        done += n;
    }
    // The content must be on disk before the rename, or a crash could leave path naming an
    // incomplete file.
    if (::fchmod(fd, 0600) != 0 || ::fsync(fd) != 0) cleanupAndFail(errno);
    ::close(fd);
    if (::rename(tmpName.constData(), QFile::encodeName(path).constData()) != 0) {
        const int err = errno;
        ::unlink(tmpName.constData());
        fail(path, QStringLiteral("cannot be replaced"), err);
    }
    // Syncing the folder makes the rename itself last through a crash. A failure here is ignored,
    // as the new content is already in place.
    const int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

void changePrivateFile(const QString& path, qint64 maxBytes,
                       const std::function<std::optional<QByteArray>(const std::optional<QByteArray>&)>& change) {
    makeFolder(QFileInfo(path).absolutePath());
    // The lock is on a separate file because the rename puts a new file at path: a lock on the old
    // one would not stop a process that opens the new one.
    const QByteArray lockName = QFile::encodeName(path + QStringLiteral(".lock"));
    const int lockFd = ::open(lockName.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd < 0) fail(path + QStringLiteral(".lock"), QStringLiteral("cannot be opened"), errno);
    while (::flock(lockFd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            const int err = errno;
            ::close(lockFd);
            fail(path + QStringLiteral(".lock"), QStringLiteral("cannot be locked"), err);
        }
    }
    try {
        // The read is done under the lock, so the callback sees the last change made by another
        // holder. When it returns nullopt, nothing is written.
        if (const auto updated = change(readPrivateFile(path, maxBytes))) writePrivateFile(path, *updated);
    } catch (...) {
        ::close(lockFd);
        throw;
    }
    ::close(lockFd);
}

} // namespace lup::companion
