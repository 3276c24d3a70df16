// The companion settings file: a small INI reader, and the atomic write of a drawn password.
#include "companion/link/PairingSettings.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QLoggingCategory>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sodium.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

// Has the same name as the link's own category, so one logging rule covers both.
Q_LOGGING_CATEGORY(lcSettings, "lup.companion")

namespace lup::companion {

namespace {

constexpr qint64 kMaxSettingsSize = 64 * 1024;
const QByteArray kSection = "companion";
const QByteArray kPasswordKey = "PairingPassword";
const QByteArray kPortKey = "Port";
const QByteArray kWrongCodesKey = "WrongCodes";
const QByteArray kPausedKey = "CodePaused";

[[noreturn]] void fail(const QString& message) {
    throw std::runtime_error(message.toStdString());
}

QString systemError(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

// An absent key is nullopt, while a key with nothing after "=" is an empty value. The difference
// matters for the password: an absent one is drawn, an empty one is refused.
struct ParsedSettings {
    std::optional<QByteArray> password;
    std::optional<QByteArray> port;
    std::optional<QByteArray> wrongCodes;
    std::optional<QByteArray> paused;
    qsizetype sectionLineEnd = -1; // offset just after the first [companion] header line, -1: none
};

// Refuses empty text, signs and spaces, so the number conversions in validate() see digits alone.
bool allAsciiDigits(const QByteArray& text) {
    if (text.isEmpty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Notes the values of the known keys and where new lines can be inserted. For
// "[companion]\nPort=5\n" the header takes 11 bytes and its line break one, so sectionLineEnd is
// 12 and port is "5". Keys and section names are case-sensitive; unknown keys, other sections and
// lines without "=" are passed over.
ParsedSettings parse(const QByteArray& content, const QString& path) {
    ParsedSettings parsed;
    QByteArray section;
    qsizetype lineStart = 0;
    while (lineStart < content.size()) {
        qsizetype lineEnd = content.indexOf('\n', lineStart);
        // The last line may lack a line break; it then ends at the end of the content, and so does
        // the loop.
        const qsizetype next = lineEnd < 0 ? content.size() : lineEnd + 1;
        if (lineEnd < 0) lineEnd = content.size();
        const QByteArray line = content.mid(lineStart, lineEnd - lineStart).trimmed();
        lineStart = next;

        // A comment must have a line to itself: in "Port=5 ; mine" the whole "5 ; mine" is the
        // value, which validate() then refuses.
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#')) continue;
        if (line.startsWith('[') && line.endsWith(']')) {
            section = line.mid(1, line.size() - 2).trimmed();
            // Only the first header's place is kept, but keys under a repeated [companion] header
            // are read too, and count as duplicates of those in the first.
            if (section == kSection && parsed.sectionLineEnd < 0) parsed.sectionLineEnd = next;
            continue;
        }
        if (section != kSection) continue;
        // The first "=" divides the line, so a value may contain more of them.
        const qsizetype eq = line.indexOf('=');
        if (eq < 0) continue;
        const QByteArray key = line.left(eq).trimmed();
        const QByteArray value = line.mid(eq + 1).trimmed();
        std::optional<QByteArray>* slot = key == kPasswordKey     ? &parsed.password
                                          : key == kPortKey       ? &parsed.port
                                          : key == kWrongCodesKey ? &parsed.wrongCodes
                                          : key == kPausedKey     ? &parsed.paused
                                                                  : nullptr;
        if (!slot) continue;
        if (slot->has_value())
            fail(QStringLiteral("%1: the key %2 is given more than once in [companion]; the companion link "
                                "stays off until it is given once")
                     .arg(path, QString::fromLatin1(key)));
        *slot = value;
    }
    return parsed;
}

// parsed.password must hold a value, as it is used without a check; callers that have none put one
// in first.
CompanionSettings validate(const ParsedSettings& parsed, const QString& path) {
    CompanionSettings settings;
    // The message never repeats the value: it may be the password with a typo.
    if (parsed.password->size() != 6 || !allAsciiDigits(*parsed.password))
        fail(QStringLiteral("%1: PairingPassword in [companion] is not exactly six digits; the companion link "
                            "stays off. Correct it, or remove the line to have a new one drawn.")
                 .arg(path));
    settings.pairingPassword = QString::fromLatin1(*parsed.password);
    if (parsed.port) {
        // At most five digits are taken: "00080" gives port 80, "99999" is stopped by the range
        // check, and "000080" is refused for its length.
        bool ok = allAsciiDigits(*parsed.port) && parsed.port->size() <= 5;
        const uint port = ok ? parsed.port->toUInt(&ok) : 0;
        if (!ok || port < 1 || port > 65535)
            fail(QStringLiteral("%1: Port in [companion] must be a whole number from 1 to 65535; the companion "
                                "link stays off.")
                     .arg(path));
        settings.port = quint16(port);
    }
    // Written by the desktop itself. A value that cannot be read counts as a used-up budget: opening
    // the settings window draws a fresh code, so nothing is lost but the code.
    const bool countReadable = !parsed.wrongCodes || (allAsciiDigits(*parsed.wrongCodes) && parsed.wrongCodes->size() <= 4);
    // An absent CodePaused is fine and means not paused, but a value other than "0" or "1" is
    // unreadable.
    const bool pauseReadable = !parsed.paused || *parsed.paused == "0" || *parsed.paused == "1";
    if (!countReadable || !pauseReadable) {
        qCWarning(lcSettings).noquote() << path << ": WrongCodes or CodePaused in [companion] cannot be read; pairing "
                                                   "by code waits until the settings window has been opened";
        settings.codePaused = true;
    } else {
        // Four digits at most were let through above, so the number is 9999 or less and toInt()
        // cannot overflow.
        settings.wrongCodes = parsed.wrongCodes ? parsed.wrongCodes->toInt() : 0;
        settings.codePaused = parsed.paused && *parsed.paused == "1";
    }
    return settings;
}

// Reads the whole file; nullopt when it does not exist.
std::optional<QByteArray> readSettingsFile(const QString& path) {
    QFile file(path);
    if (!file.exists()) return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("%1: cannot be read (%2); the companion link stays off.").arg(path, file.errorString()));
    if (file.size() > kMaxSettingsSize)
        fail(QStringLiteral("%1: larger than %2 bytes; the companion link stays off.").arg(path).arg(kMaxSettingsSize));
    // Asks for one byte more than the limit, so a file that has grown since size() was read is
    // noticed and not silently cut.
    QByteArray content = file.read(kMaxSettingsSize + 1);
    if (content.size() > kMaxSettingsSize || file.error() != QFileDevice::NoError)
        fail(QStringLiteral("%1: cannot be read; the companion link stays off.").arg(path));

    // Mask 077 picks the permissions of group and others: mode 0640 leaves 040 and is warned
    // about, 0600 leaves 0. It is a warning only, and the settings are still used.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && (st.st_mode & 077) != 0)
        qCWarning(lcSettings).noquote() << path << "is readable by other users; it holds the pairing password";
    return content;
}

QByteArray drawPassword() {
    if (sodium_init() < 0) fail(QStringLiteral("the random number generator could not be initialised"));
    // randombytes_uniform() gives each number from 0 to 999999 the same chance. Leading zeros are
    // filled in, so 42 becomes "000042".
    return QByteArray::number(randombytes_uniform(1000000)).rightJustified(6, '0');
}

void makeFolder(const QString& folder) {
    if (folder.isEmpty() || QFileInfo(folder).isDir()) return;
    const QString parent = QFileInfo(folder).absolutePath();
    if (!QDir().mkpath(parent))
        fail(QStringLiteral("%1: the folder cannot be created; the companion link stays off.").arg(parent));
    // Only the last folder is private; those above it get the default mode. EEXIST means that
    // another process made it in the meantime.
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
        fail(QStringLiteral("%1: the folder cannot be created (%2); the companion link stays off.")
                 .arg(folder, systemError(errno)));
}

// Writes content under a temporary name beside path (mode 0600), then puts it in place: rename over
// an existing file, link for a new one so that a file made meanwhile by someone else is not replaced.
// Returns false only when the new file appeared meanwhile (the caller reads again).
bool writeAtomically(const QString& path, const QByteArray& content, bool replace) {
    const QFileInfo info(path);
    // The temporary file lies beside the target because both rename() and link() work only within
    // one file system.
    const QByteArray tmpl = QFile::encodeName(info.absolutePath() + QStringLiteral("/.lup.conf.XXXXXX"));
    QByteArray tmpName = tmpl;
    const int fd = ::mkstemp(tmpName.data()); // mode 0600
    if (fd < 0)
        fail(QStringLiteral("%1: cannot be written (%2); the companion link stays off.").arg(path, systemError(errno)));

    // Takes the error number as an argument, since close() and unlink() may change errno before
    // the message is made.
    auto cleanupAndFail = [&](int err) {
        ::close(fd);
        ::unlink(tmpName.constData());
        fail(QStringLiteral("%1: cannot be written (%2); the companion link stays off.").arg(path, systemError(err)));
    };
    qsizetype done = 0;
    while (done < content.size()) {
        // write() may store only part of what it is given; the loop then sends the rest.
        const ssize_t n = ::write(fd, content.constData() + done, size_t(content.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) cleanupAndFail(errno);
        done += n;
    }
    // Synced before the file gets its final name, so that a crash cannot leave that name on
    // half-written settings.
    if (::fchmod(fd, 0600) != 0 || ::fsync(fd) != 0) cleanupAndFail(errno);
    ::close(fd);

    const QByteArray target = QFile::encodeName(path);
    if (replace) {
        if (::rename(tmpName.constData(), target.constData()) != 0) {
            const int err = errno;
            ::unlink(tmpName.constData());
            fail(QStringLiteral("%1: cannot be replaced (%2); the companion link stays off.")
                     .arg(path, systemError(err)));
        }
    } else {
        // link() fails with EEXIST when the name is taken, where rename() would overwrite the
        // other file. On success both names lead to the same file and the temporary one is
        // removed.
        if (::link(tmpName.constData(), target.constData()) != 0) {
            const int err = errno;
            ::unlink(tmpName.constData());
            if (err != EEXIST)
                fail(QStringLiteral("%1: cannot be created (%2); the companion link stays off.")
                         .arg(path, systemError(err)));
            return false;
        }
        ::unlink(tmpName.constData());
    }
    // Syncing the folder makes the new name last through a crash. The settings are already in
    // place, so a failure is ignored.
    const int dirFd = ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

// Puts the line right under the first [companion] header, or adds the section at the end. parsed
// must come from this same content, or its offset would point into the wrong place.
QByteArray withLines(const QByteArray& content, const ParsedSettings& parsed, const QByteArray& line) {
    if (parsed.sectionLineEnd >= 0) {
        QByteArray updated = content;
        qsizetype at = parsed.sectionLineEnd;
        // A file that is just "[companion]" has its header end at 11, which is also its size. The
        // line break makes it 12, and the new line goes there instead of onto the header.
        if (at == updated.size() && !updated.endsWith('\n')) {
            updated += '\n'; // the header is the last line, without a line break
            at = updated.size();
        }
        return updated.insert(at, line);
    }
    // A blank line sets the new section apart from what is there. Empty content gets none and
    // starts with the header.
    QByteArray updated = content;
    if (!updated.isEmpty() && !updated.endsWith('\n')) updated += '\n';
    if (!updated.isEmpty()) updated += '\n';
    return updated + '[' + kSection + "]\n" + line;
}

QByteArray withPassword(const QByteArray& content, const ParsedSettings& parsed, const QByteArray& password) {
    return withLines(content, parsed, kPasswordKey + '=' + password + '\n');
}

} // namespace

QString companionSettingsPath(const storage::EnvLookup& env) {
    const QString base = storage::xdgBaseFolder(env, "XDG_CONFIG_HOME", ".config");
    const QString relative = QStringLiteral("Tar!velin/lup.conf");
    // Without a base folder the path is relative, so it depends on the working directory.
    if (base.isEmpty()) return relative;
    return base.endsWith(QLatin1Char('/')) ? base + relative : base + QLatin1Char('/') + relative;
}

CompanionSettings loadOrCreateCompanionSettings(const storage::EnvLookup& env) {
    return loadOrCreateCompanionSettingsAt(companionSettingsPath(env));
}

CompanionSettings loadOrCreateCompanionSettingsAt(const QString& givenPath) {
    // A symbolic link is followed, so that the file it points to is the one updated.
    const QFileInfo linkInfo(givenPath);
    // Renaming over a symbolic link would replace the link and leave the file behind it as it was.
    // A link that leads nowhere has no such file, so the given path is kept.
    const QString path = linkInfo.isSymLink() && linkInfo.exists() ? linkInfo.canonicalFilePath() : givenPath;

    // Another round is needed only when a new file appeared while this one was being made;
    // replacing an existing file does not come back here. Each round reads afresh, so a password
    // drawn by the other process is taken over.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::optional<QByteArray> content = readSettingsFile(path);
        ParsedSettings parsed = content ? parse(*content, path) : ParsedSettings{};
        if (parsed.password) return validate(parsed, path);

        // Port is checked before anything is written, so that a bad file is left as it is.
        parsed.password = QByteArray("000000");
        validate(parsed, path);

        const QByteArray password = drawPassword();
        if (!content) makeFolder(QFileInfo(path).absolutePath());
        // The last argument says whether a file was there when it was read: if so it is replaced,
        // if not it may only be created.
        if (!writeAtomically(path, withPassword(content.value_or(QByteArray()), parsed, password), content.has_value()))
            continue; // created meanwhile by another process: read what it wrote
        qCInfo(lcSettings).noquote() << "a new pairing password was written to" << path;
        // The parsed values are reused with the new password, so the file need not be read again.
        parsed.password = password;
        return validate(parsed, path);
    }
    fail(QStringLiteral("%1: changed while it was being created; the companion link stays off.").arg(givenPath));
}

void storePairingPasswordAt(const QString& givenPath, const QString& password) {
    // A new password starts with no wrong codes and no pause, so the lines for both vanish from
    // the file.
    storePairingStateAt(givenPath, {password, 0, false});
}

void storePairingStateAt(const QString& givenPath, const PairingState& state) {
    const QFileInfo linkInfo(givenPath);
    const QString path = linkInfo.isSymLink() && linkInfo.exists() ? linkInfo.canonicalFilePath() : givenPath;
    // A missing file is treated like an empty one; the two are told apart again before writing.
    const QByteArray content = readSettingsFile(path).value_or(QByteArray());
    // Every line of [companion] with one of the keys written here goes; the new ones are put under the
    // section header.
    QByteArray kept;
    QByteArray section;
    for (const QByteArray& rawLine : content.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        // The section is tracked so that keys of the same name elsewhere in the file are kept.
        if (line.startsWith('[') && line.endsWith(']')) section = line.mid(1, line.size() - 2).trimmed();
        // A commented-out line such as ";PairingPassword=1" yields the key ";PairingPassword",
        // which matches none of the names, so it stays.
        const QByteArray key = line.indexOf('=') > 0 ? line.left(line.indexOf('=')).trimmed() : QByteArray();
        const bool replaced = section == kSection && (key == kPasswordKey || key == kWrongCodesKey || key == kPausedKey);
        if (!replaced) kept += rawLine + '\n';
    }
    // split() gives one more empty piece after a final line break, and the loop turns it into an
    // extra blank line: "a\n" comes out as "a\n\n". Trimming here keeps the file from growing by a
    // line with each save.
    while (kept.endsWith("\n\n"))
        kept.chop(1);
    // Empty content also gives one empty piece. Without this, withLines() would put blank lines
    // before the section header.
    if (kept == "\n") kept.clear();
    // Parsed after the old lines are gone, because the offset must fit the kept text. It also
    // means that a PairingPassword given twice is put right by a save, while a Port given twice
    // still throws before anything is written.
    const ParsedSettings parsed = parse(kept, path);
    // The code is written as given, so the caller must pass six digits: validate() refuses
    // anything else at the next load.
    QByteArray lines = kPasswordKey + '=' + state.code.toLatin1() + '\n';
    // A count of 0 and a state that is not paused get no line, which validate() reads back as 0
    // and false.
    if (state.wrongCodes > 0) lines += kWrongCodesKey + '=' + QByteArray::number(state.wrongCodes) + '\n';
    if (state.paused) lines += kPausedKey + "=1\n";
    // An existing but empty file also reads as empty content, hence the second test; creating a
    // new file under its name would fail.
    if (!content.isEmpty() || QFileInfo::exists(path)) {
        writeAtomically(path, withLines(kept, parsed, lines), true);
    } else {
        makeFolder(QFileInfo(path).absolutePath());
        writeAtomically(path, withLines(kept, parsed, lines), false);
    }
}

} // namespace lup::companion
