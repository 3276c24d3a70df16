// Files only their owner may read (see OwnerOnlyFile.h).
#include "OwnerOnlyFile.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace lup::send {

namespace {

// Writes a file whole, through a temporary beside it and a rename, and reads small secret files
// only when their mode gives group and others nothing. Both work on raw descriptors, so that the
// mode and the size checked are those of the very file that is read or written. Failures found
// here leave through fail as std::runtime_error with the path in the message.
[[noreturn]] void fail(const QString& message) {
    throw std::runtime_error(message.toStdString());
}

QString lastError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

void writePrivateFile(const QString& path, const QByteArray& data) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir(folder).exists()) { // a new folder is the owner's alone
        if (!QDir().mkpath(folder)) fail(QStringLiteral("cannot create the folder %1").arg(folder));
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // A name of its own for each writer: two processes writing the same file never share a temporary.
    QByteArray temporary = QFile::encodeName(path + QStringLiteral(".XXXXXX"));
    // The temporary lies in the target's folder, because rename replaces a file only within one
    // file system. mkostemp fills in the X's in place, so the unlink and rename below use the real
    // name.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC); // mode 0600
    if (fd < 0) fail(QStringLiteral("cannot write %1: %2").arg(path, lastError()));
    qsizetype written = 0;
    // write may take fewer bytes than asked, so the loop goes on from written; a call interrupted
    // by a signal is repeated.
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + written, size_t(data.size() - written));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Taken before close and unlink, which may change errno.
            const QString why = lastError();
            ::close(fd);
            ::unlink(temporary.constData());
            fail(QStringLiteral("cannot write %1: %2").arg(path, why));
        }
        written += n;
    }
    // The data is forced to disk before the rename, so that after a crash the name does not stand
    // for content that never arrived. Until the rename, readers of path see the old file.
    if (::fsync(fd) != 0 || ::close(fd) != 0 ||
        ::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        const QString why = lastError();
        ::unlink(temporary.constData());
        fail(QStringLiteral("cannot write %1: %2").arg(path, why));
    }
}

QByteArray readSecretFile(const QString& path, qint64 limitBytes) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail(QStringLiteral("cannot read %1: %2").arg(path, lastError()));
    struct stat st {};
    // fstat asks about the open descriptor, not the path, so a file put in its place meanwhile
    // changes nothing.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        fail(QStringLiteral("%1 is not a regular file").arg(path));
    }
    // One bit for group or others is enough: 0600 and 0400 pass, 0640 does not.
    if (st.st_mode & (S_IRWXG | S_IRWXO)) {
        ::close(fd);
        fail(QStringLiteral("%1 may be read by other users; refused (chmod 600 %1)").arg(path));
    }
    if (st.st_size > limitBytes) {
        ::close(fd);
        fail(QStringLiteral("%1 is larger than %2 bytes; refused").arg(path).arg(limitBytes));
    }
    QByteArray data(qsizetype(st.st_size), Qt::Uninitialized);
    qsizetype got = 0;
    // The buffer has the size fstat told and is not initialized; when less arrives, truncate drops
    // the rest.
    while (got < data.size()) {
        const ssize_t n = ::read(fd, data.data() + got, size_t(data.size() - got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += n;
    }
    ::close(fd);
    data.truncate(got);
    return data;
}

} // namespace lup::send
