// Secrets from a file or the environment (see Secrets.h).
#include "OwnerOnlyFile.h"
#include "Secrets.h"

#include <QDir>
#include <QStringDecoder>

namespace lup::send {

namespace {

// Turns a profile's password setting into a store that the caller owns, picked by secretStore from
// the setting's prefix. Picking reads nothing: the file or variable is looked up when read() is
// called. Failures come out as SecretError, and an empty secret counts as a failure too.
class EnvironmentSecret : public SecretStore {
public:
    explicit EnvironmentSecret(QString name) : name_(std::move(name)) {}
    QString read() override {
        if (!qEnvironmentVariableIsSet(name_.toLocal8Bit().constData()))
            throw SecretError(QStringLiteral("the environment variable %1 is not set").arg(name_).toStdString());
        const QString value = qEnvironmentVariable(name_.toLocal8Bit().constData());
        if (value.isEmpty())
            throw SecretError(QStringLiteral("the environment variable %1 is empty; refused").arg(name_).toStdString());
        return value;
    }
    void write(const QString&) override {
        throw SecretError(
            QStringLiteral("a password from the environment (%1) cannot be stored").arg(name_).toStdString());
    }

private:
    QString name_;
};

} // namespace

QString SecretFile::read() {
    QByteArray data;
    try {
        data = readSecretFile(path_);
    } catch (const std::runtime_error& e) {
        throw SecretError(e.what());
    }
    // Whether the line ends in LF or CRLF, "abc" comes back as abc; other spaces stay part of the
    // secret.
    const qsizetype end = data.indexOf('\n');
    if (end >= 0) data.truncate(end);
    if (data.endsWith('\r')) data.chop(1);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString secret = decoder.decode(data);
    // The flag is set while decode's result is converted to QString, so it is asked only
    // afterwards. Stateless makes a character cut off at the end an error.
    if (decoder.hasError()) throw SecretError(QStringLiteral("%1 is not UTF-8 text").arg(path_).toStdString());
    if (secret.isEmpty())
        throw SecretError(QStringLiteral("%1 holds no password on its first line").arg(path_).toStdString());
    return secret;
}

void SecretFile::write(const QString& secret) {
    try {
        // read() takes the line feed off again; the secret must be a single line to come back
        // whole.
        writePrivateFile(path_, secret.toUtf8() + '\n');
    } catch (const std::runtime_error& e) {
        throw SecretError(e.what());
    }
}

std::unique_ptr<SecretStore> secretStore(const QString& setting, const QString& keyringKey) {
    if (setting == QLatin1String("keyring")) return std::make_unique<KeyringSecret>(keyringKey);
    // A bare "file:" has 5 characters, names no path and falls through to the error at the end.
    if (setting.startsWith(QLatin1String("file:")) && setting.size() > 5) {
        QString path = setting.mid(5);
        // mid(1) keeps the slash, so ~/pw becomes the home folder plus /pw.
        if (path.startsWith(QLatin1String("~/"))) path = QDir::homePath() + path.mid(1);
        return std::make_unique<SecretFile>(path);
    }
    if (setting.startsWith(QLatin1String("env:")) && setting.size() > 4)
        return std::make_unique<EnvironmentSecret>(setting.mid(4));
    throw SecretError(QStringLiteral("the password setting must be keyring, file:PATH or env:NAME, not \"%1\"")
                          .arg(setting)
                          .toStdString());
}

} // namespace lup::send
