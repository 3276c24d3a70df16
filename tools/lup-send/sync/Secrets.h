// Where the CardDAV password comes from, never the command line: the desktop's Secret Service
// (GNOME Keyring, KWallet) through QtKeychain, or a file only its owner may read; for headless use
// also an environment variable. One small interface, chosen by the text of a profile's setting.
#pragma once

#include <QString>
#include <memory>
#include <stdexcept>

namespace lup::send {

class SecretError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SecretStore {
public:
    virtual ~SecretStore() = default;
    // Throws SecretError with a message that never holds the secret.
    virtual QString read() = 0;
    virtual void write(const QString& secret) = 0;
};

// The first line of a file of mode 0600 (refused when group or others may read it).
class SecretFile : public SecretStore {
public:
    explicit SecretFile(QString path) : path_(std::move(path)) {}
    QString read() override;
    void write(const QString& secret) override;

private:
    QString path_;
};

// An entry of the Secret Service: service "lup-send", the key naming the account.
class KeyringSecret : public SecretStore {
public:
    explicit KeyringSecret(QString key, int timeoutMs = 30'000) : key_(std::move(key)), timeoutMs_(timeoutMs) {}
    QString read() override;
    void write(const QString& secret) override;

private:
    QString key_;
    int timeoutMs_;
};

// "keyring" (key: keyringKey), "file:PATH" or "env:NAME". Throws SecretError for anything else.
// The value of "env:" is read at once; it has nowhere to be written.
std::unique_ptr<SecretStore> secretStore(const QString& setting, const QString& keyringKey);

} // namespace lup::send
