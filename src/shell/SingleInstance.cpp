/*
 * Decides which process serves a database and carries a later start's request to it. The path's
 * hash names a lock file and a socket in one folder; whoever gets the lock in tryBecomeFirst()
 * also listens, and a process that gets false calls askRunning() instead. The exchange is one
 * request line, answered with one line, after which the serving side emits the matching signal.
 * Both sides must derive the same folder and name, or they will not meet.
 */
#include "shell/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <unistd.h>

namespace lup::shell {

namespace {

constexpr char kSettingsRequest[] = "open-settings\n";
constexpr char kUpcomingRequest[] = "open-upcoming\n";
constexpr char kAnswer[] = "ok\n";
// Bounds the reading in both directions: the request in onNewConnection() and the answer in
// askRunning().
constexpr qint64 kMaxRequest = 64; // a peer gets no more than this read from it

} // namespace

QString instanceName(const QString& databasePath) {
    const QByteArray path = QFileInfo(databasePath).absoluteFilePath().toUtf8();
    // Cut to 16 digits, the file name stays at 30 characters with ".socket", whatever the length
    // of the database path; the path of a Unix socket may only be about a hundred bytes long.
    const QByteArray hash = QCryptographicHash::hash(path, QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("lupWin-") + QString::fromLatin1(hash);
}

QString instanceFolder(const storage::EnvLookup& env) {
    const QString runtime = env("XDG_RUNTIME_DIR");
    // A relative value or one naming no existing folder is passed over, and the settings folder is
    // used instead.
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir()) return runtime;
    const QString base = storage::xdgBaseFolder(env, "XDG_CONFIG_HOME", ".config");
    return base.isEmpty() ? QStringLiteral("Tar!velin") : base + QStringLiteral("/Tar!velin");
}

SingleInstance::SingleInstance(const QString& databasePath, const QString& folder, QObject* parent) : QObject(parent) {
    const QString name = instanceName(databasePath);
    m_lockPath = folder + QLatin1Char('/') + name + QStringLiteral(".lock");
    m_socketPath = folder + QLatin1Char('/') + name + QStringLiteral(".socket");
    // Restricts the socket to the same user. It has to be set before listen(), which creates the
    // socket with these options.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
}

SingleInstance::~SingleInstance() {
    // A later start that never listened skips this, so it does not delete the socket file of the
    // running process. The file goes while the lock is still held; after the release it could
    // already belong to a new holder.
    if (m_server.isListening()) {
        m_server.close();
        QLocalServer::removeServer(m_socketPath);
    }
    if (m_lockFd >= 0) ::close(m_lockFd); // releases the lock
}

bool SingleInstance::tryBecomeFirst() {
    const QString folder = QFileInfo(m_lockPath).absolutePath();
    if (!QDir().mkpath(folder))
        throw std::runtime_error("Der Ordner " + folder.toStdString() + " kann nicht angelegt werden.");
    const QByteArray lockPath = QFile::encodeName(m_lockPath);
    // The file is never deleted, since only the lock on it counts. O_CLOEXEC keeps a program
    // started from here from inheriting the descriptor and holding the lock after this process has
    // ended.
    const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("Die Sperrdatei " + m_lockPath.toStdString() +
                                 " kann nicht geöffnet werden: " + std::strerror(errno));
    // The kernel drops this lock when the process ends, even by a crash, so a leftover lock file
    // blocks nobody. LOCK_NB makes a held lock return at once with EWOULDBLOCK.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, because close() may change errno.
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) return false;
        throw std::runtime_error("Die Sperrdatei " + m_lockPath.toStdString() +
                                 " kann nicht gesperrt werden: " + std::strerror(error));
    }
    // Stored before listen(), so that the destructor releases the lock even when listening throws.
    m_lockFd = fd;
    // Holding the lock, any socket file left there belongs to a process that has gone.
    QLocalServer::removeServer(m_socketPath);
    if (!m_server.listen(m_socketPath))
        throw std::runtime_error("Der Anschluss " + m_socketPath.toStdString() +
                                 " kann nicht geöffnet werden: " + m_server.errorString().toStdString());
    return true;
}

bool SingleInstance::askRunning(Request request, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    // The running process listens right after taking the lock; give it a moment when it has only just started.
    while (clock.elapsed() < timeoutMs) {
        QLocalSocket socket;
        socket.connectToServer(m_socketPath);
        // The waits share one deadline. The lower bound of 1 matters because Qt takes -1 as
        // waiting without limit: with 10000 ms allowed and 10001 elapsed, the difference would be
        // exactly that.
        if (socket.waitForConnected(int(std::max<qint64>(1, timeoutMs - clock.elapsed())))) {
            socket.write(request == Request::OpenUpcoming ? kUpcomingRequest : kSettingsRequest);
            // Once connected there is no second try: a failure from here on returns false rather
            // than sending the request again.
            if (!socket.waitForBytesWritten(int(std::max<qint64>(1, timeoutMs - clock.elapsed())))) return false;
            QByteArray answer;
            while (!answer.contains('\n') && answer.size() < kMaxRequest && clock.elapsed() < timeoutMs) {
                if (!socket.waitForReadyRead(int(std::max<qint64>(1, timeoutMs - clock.elapsed())))) break;
                answer += socket.read(kMaxRequest - answer.size());
            }
            return answer == kAnswer;
        }
        // Connecting to a socket that does not exist yet fails immediately; without the pause this
        // loop would spin until the deadline.
        QThread::msleep(50);
    }
    return false;
}

void SingleInstance::onNewConnection() {
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A peer that says nothing sensible is dropped after a while.
        QTimer::singleShot(5000, socket, [socket] { socket->abort(); });
        // May run several times for one request, e.g. with "open-se" and then "ttings\n", so the
        // pieces are collected in a property of the socket until a newline arrives.
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            QByteArray received = socket->property("received").toByteArray();
            received += socket->read(kMaxRequest - received.size());
            socket->setProperty("received", received);
            if (!received.contains('\n')) {
                if (received.size() >= kMaxRequest) socket->abort();
                return;
            }
            // The whole text must match, so a known request with further bytes after its newline
            // is refused.
            const bool settings = received == kSettingsRequest;
            if (!settings && received != kUpcomingRequest) {
                socket->abort();
                return;
            }
            // Answered before the signal is emitted: a slot may take long to open its window, and
            // the asking process is waiting against its deadline. disconnectFromServer() still
            // lets pending bytes go out.
            socket->write(kAnswer);
            socket->flush();
            socket->disconnectFromServer();
            if (settings)
                emit settingsRequested();
            else
                emit upcomingRequested();
        });
    }
}

} // namespace lup::shell
