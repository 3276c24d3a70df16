// Profiles of lup-send sync (see SyncProfile.h).
#include "SyncProfile.h"

#include "sources/CardDavSource.h"

#include <QDir>
#include <algorithm>
#include <QRegularExpression>
#include <QStringDecoder>

namespace lup::send {

namespace {

// Spellings are matched exactly, so "True" or "on" goes to bad. The handler given by
// parseSyncConfig throws, and the last return is reached only with a handler that returns.
bool parseBool(const QString& value, const std::function<void(const QString&)>& bad) {
    if (value == QLatin1String("true") || value == QLatin1String("yes") || value == QLatin1String("1")) return true;
    if (value == QLatin1String("false") || value == QLatin1String("no") || value == QLatin1String("0")) return false;
    bad(QStringLiteral("must be true or false"));
    return false;
}

// An unset, empty or relative variable falls back to the folder under the home directory, so the
// result never depends on the directory the run was started in.
QString xdgFolder(const char* variable, const QString& fallback) {
    const QString value = qEnvironmentVariable(variable);
    return QDir::isAbsolutePath(value) ? value : QDir::homePath() + QLatin1Char('/') + fallback;
}

} // namespace

QStringList SyncProfile::sources() const {
    QStringList out;
    // Parts are tested after trimming, so "a.vcf, ,b.vcf" gives two sources. A comma always
    // separates, even inside a path.
    for (const QString& part : source.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!part.trimmed().isEmpty()) out << part.trimmed();
    return out;
}

// The prefix alone decides, in lower case; makeSource reads whatever does not match as a vCard
// file or folder.
bool SyncProfile::isCardDav(const QString& source) {
    return source.startsWith(QLatin1String("https://")) || source.startsWith(QLatin1String("http://")) ||
           source.startsWith(QLatin1String("carddav:"));
}

bool SyncProfile::isCardDav() const {
    const QStringList all = sources();
    return std::any_of(all.cbegin(), all.cend(), [](const QString& s) { return isCardDav(s); });
}

QString SyncProfile::location(const QString& source) {
    return source.startsWith(QLatin1String("carddav:")) ? source.mid(8) : source;
}

QString SyncProfile::location() const {
    for (const QString& s : sources())
        if (isCardDav(s)) return location(s);
    return {};
}

// Only the user and the host enter the key, so two sources on one host share one password entry
// whatever their paths.
QString SyncProfile::keyringKey(const QString& source) const {
    return QStringLiteral("%1@%2").arg(user, startUrl(location(source)).host());
}

QString SyncProfile::keyringKey() const {
    return QStringLiteral("%1@%2").arg(user, startUrl(location()).host());
}

QString defaultSyncConfigPath() {
    return xdgFolder("XDG_CONFIG_HOME", QStringLiteral(".config")) + QStringLiteral("/lup-send/sync.conf");
}

QString syncStateFolder() {
    return xdgFolder("XDG_STATE_HOME", QStringLiteral(".local/state")) + QStringLiteral("/lup-send");
}

// Works in two passes: the lines fill the profiles in file order, then each profile is checked as
// a whole, since its settings may come in any order. Groups and their locks later follow this file
// order.
std::vector<SyncProfile> parseSyncConfig(const QByteArray& data, const QString& fileName) {
    // Stateless makes a multi-byte character cut off at the end of the file count as an error
    // instead of being held back for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(data);
    if (decoder.hasError()) throw UsageError(QStringLiteral("%1 is not UTF-8 text").arg(fileName).toStdString());

    // The name becomes the start of state and lock file names, so it holds no slash, does not
    // begin with a dot and has at most 64 characters.
    static const QRegularExpression profileName(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]{0,63}$"));
    std::vector<SyncProfile> profiles;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        // Always throws; the code below relies on a call to it not returning.
        const auto bad = [&](const QString& why) {
            throw UsageError(QStringLiteral("%1, line %2: %3").arg(fileName).arg(i + 1).arg(why).toStdString());
        };
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';'))) continue;
        if (line.startsWith(QLatin1Char('['))) {
            if (!line.endsWith(QLatin1Char(']'))) bad(QStringLiteral("a profile name ends with \"]\""));
            const QString name = line.mid(1, line.size() - 2).trimmed();
            if (!profileName.match(name).hasMatch())
                bad(QStringLiteral("a profile name is made of letters, digits, \".\", \"_\" and \"-\""));
            // Two profiles of one name would share the same lock, persons and warnings files.
            for (const SyncProfile& p : profiles)
                if (p.name == name) bad(QStringLiteral("the profile [%1] is there twice").arg(name));
            profiles.push_back({});
            profiles.back().name = name;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // -1 means no "=" at all, 0 an empty key.
        if (eq <= 0) bad(QStringLiteral("expected \"key = value\" or \"[profile]\""));
        // Must come before profiles.back(), which is undefined on an empty vector.
        if (profiles.empty()) bad(QStringLiteral("a setting before the first [profile]"));
        SyncProfile& p = profiles.back();
        const QString key = line.left(eq).trimmed();
        // Cut at the first "=" only, so a URL with "=" in its query stays whole.
        QString value = line.mid(eq + 1);
        static const QRegularExpression comment(QStringLiteral("\\s[#;].*$")); // "key = value   # note"
        value = value.remove(comment).trimmed();
        const auto badValue = [&](const QString& why) { bad(QStringLiteral("%1 %2").arg(key, why)); };
        try {
            if (key == QLatin1String("source")) {
                p.source = value;
            } else if (key == QLatin1String("user")) {
                p.user = value;
            } else if (key == QLatin1String("password")) {
                if (value != QLatin1String("keyring") && !value.startsWith(QLatin1String("file:")) &&
                    !value.startsWith(QLatin1String("env:")))
                    badValue(QStringLiteral("must be keyring, file:PATH or env:NAME (never the password itself)"));
                p.password = value;
            } else if (key == QLatin1String("books")) {
                // A repeated books line replaces the earlier one, as with the other settings.
                p.books.clear();
                for (const QString& book : value.split(QLatin1Char(','), Qt::SkipEmptyParts))
                    p.books << book.trimmed();
            } else if (key == QLatin1String("fingerprint")) {
                // Called for its exception only; the text is kept and parsed again when the source
                // is made.
                parseFingerprint(value);
                p.fingerprint = value;
            } else if (key == QLatin1String("desktop")) {
                // Checked by the command line's own parser, result dropped. The text as written is
                // kept, and groupByDesktop compares that text: two spellings of one address make
                // two groups.
                parseSendOptions({QStringLiteral("--host"), value});
                p.desktop = value;
            } else if (key == QLatin1String("discovery-port")) {
                p.discoveryPort = parseSendOptions({QStringLiteral("--discovery-port"), value}).discoveryPort;
            } else if (key == QLatin1String("date-format")) {
                p.dateFormat = DateFormat::parse(value);
            } else if (key == QLatin1String("distinct-names")) {
                p.distinctNames = parseBool(value, badValue);
            } else if (key == QLatin1String("idle-timeout") || key == QLatin1String("answer-timeout")) {
                bool ok = false;
                const int seconds = value.toInt(&ok);
                // The upper limit also keeps the later conversion to milliseconds within an int:
                // 86400 * 1000 = 86,400,000.
                if (!ok || seconds < 1 || seconds > 86'400) badValue(QStringLiteral("must be seconds from 1 to 86400"));
                (key == QLatin1String("idle-timeout") ? p.idleTimeoutS : p.answerTimeoutS) = seconds;
            } else if (key == QLatin1String("code")) {
                if (!value.startsWith(QLatin1String("file:")) && !value.startsWith(QLatin1String("env:")) &&
                    value != QLatin1String("keyring"))
                    badValue(QStringLiteral("must be file:PATH, env:NAME or keyring (never the code itself)"));
                p.code = value;
            } else {
                // Refused rather than skipped, so a misspelled key cannot silently leave a default
                // in force.
                bad(QStringLiteral("unknown setting \"%1\"").arg(key));
            }
        } catch (const UsageError& e) {
            // Messages made by bad already begin with the file name and pass unchanged; those of
            // the parsers called above get the file and line put in front.
            if (QString::fromUtf8(e.what()).startsWith(fileName)) throw;
            bad(QString::fromUtf8(e.what()));
        }
    }
    for (SyncProfile& p : profiles) {
        const auto missing = [&](const QString& why) {
            throw UsageError(QStringLiteral("%1: profile [%2] %3").arg(fileName, p.name, why).toStdString());
        };
        // Also catches a source made only of commas and blanks.
        if (p.sources().isEmpty()) missing(QStringLiteral("has no source"));
        if (p.isCardDav()) {
            for (const QString& source : p.sources()) {
                try {
                    // Run for its exception only, so a bad address is reported before any source
                    // is read. File and folder paths are not checked here.
                    if (SyncProfile::isCardDav(source)) startUrl(SyncProfile::location(source));
                } catch (const UsageError& e) {
                    missing(QString::fromUtf8(e.what()));
                }
            }
            if (p.user.isEmpty() && p.location().contains(QLatin1Char('@')) &&
                !p.location().contains(QLatin1String("://")))
                p.user = p.location();
            // Without a user no login is sent: a server that asks for one says so at the first run.
        }
    }
    // A file that is empty or holds only comments ends here, so callers get at least one profile.
    if (profiles.empty()) throw UsageError(QStringLiteral("%1 holds no [profile]").arg(fileName).toStdString());
    return profiles;
}

} // namespace lup::send
