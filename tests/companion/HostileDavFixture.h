// The fixture of the tests that run lup-send sync as a subprocess against small hostile CardDAV
// servers on loopback (hostile_dav.py): a server started with its mode, a profile, a run and what it
// printed.
#pragma once

#include "support/RequiredTools.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// Readable failures.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
// GoogleTest finds PrintTo by argument-dependent lookup, so it stands in the global namespace
// beside Qt's types. A list of a and b prints as {a | b}.
inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << "{" << list.join(" | ").toStdString() << "}";
}

namespace lup::test {

inline constexpr const char* kPassword = "s3cret-pass";

// An exitCode of -1 means that the process crashed or was killed.
struct SyncRun {
    int exitCode = -1;
    QString err;
    QString out;
    qint64 ms = 0;
};

// One hostile_dav.py; its requests are read back from its log.
class HostileServer {
public:
    // Blocks until the script prints its port as the first line on standard output. Its error
    // output is forwarded to the test's own, so it cannot mix with that line. After a failed start
    // the port stays 0 and the test goes on with a recorded failure.
    HostileServer(const QString& logPath, const QStringList& args) : log_(logPath) {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start("python3", QStringList{LUP_HOSTILE_DAV, "--log", logPath} + args);
        if (!process_.waitForStarted(10'000) || !process_.waitForReadyRead(20'000)) {
            ADD_FAILURE() << "hostile_dav.py does not start";
            return;
        }
        // toUShort gives 0 for text that is no port number, which the next check reports.
        port_ = process_.readLine().trimmed().toUShort();
        EXPECT_NE(port_, 0);
    }
    ~HostileServer() {
        process_.kill();
        process_.waitForFinished(10'000);
    }
    quint16 port() const { return port_; }

    // method path, with "+auth" when the request carried the password.
    QStringList requests() const {
        // Reads the log afresh on each call. A log that cannot be opened gives an empty list, the
        // same as no requests.
        QFile file(log_);
        QStringList out;
        if (!file.open(QIODevice::ReadOnly)) return out;
        while (!file.atEnd()) {
            const QJsonObject o = QJsonDocument::fromJson(file.readLine()).object();
            // Gives for example "GET /book +auth"; "+other" marks an Authorization header without
            // the expected password.
            out << o.value("method").toString() + " " + o.value("path").toString() +
                       (o.value("password").toBool() ? " +auth" : o.value("authorization").toBool() ? " +other" : "");
        }
        return out;
    }

private:
    QString log_;
    QProcess process_;
    quint16 port_ = 0;
};

// A test usually starts its server first, since the port belongs in the profile's source, then
// writes the profile and runs sync. Everything lives in a temporary directory of its own.
class LupSendHostileTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QCoreApplication::instance()) {
            // Static because QCoreApplication keeps references to argc and argv for its whole
            // life. The application is left alive for the later tests of the process.
            static int argc = 1;
            static char name[] = "test_lupsend_hostile";
            static char* argv[] = {name, nullptr};
            new QCoreApplication(argc, argv);
        }
        const std::string missing = lup::test::missingTools({{"python3", "python3"}, {"openssl", "openssl"}});
        ASSERT_TRUE(missing.empty()) << missing;
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(dir.filePath("config/lup-send")));
        write("anna.pass", QByteArray(kPassword) + "\n");
        QFile::setPermissions(dir.filePath("anna.pass"), QFile::ReadOwner | QFile::WriteOwner);
    }

    // Replaces an existing file but creates no directories, hence the mkpath in SetUp. A failed
    // assertion leaves only this helper, not the test.
    void write(const QString& name, const QByteArray& content) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    // The name picks the log file, so two servers in one test need different names.
    std::unique_ptr<HostileServer> server(const QString& name, const QStringList& args) {
        return std::make_unique<HostileServer>(dir.filePath(name + ".log"), args);
    }

    // A profile [book] reading source; extra lines go below it.
    void profile(const QString& source, const QString& extra = {}) {
        // Each call replaces the previous profile. The three-argument arg fills all places in one
        // pass, so a "%20" in source is not mistaken for a place marker.
        write("config/lup-send/sync.conf", QStringLiteral("[book]\nsource = %1\nuser = anna\npassword = file:%2\n"
                                                          "desktop = 127.0.0.1:9\ndate-format = d.m.y\n%3")
                                               .arg(source, dir.filePath("anna.pass"), extra)
                                               .toUtf8());
    }

    // Returns while the process runs, so a test can act meanwhile; hand the pointer to finish,
    // which deletes it. Passing args replaces the default, so --dry-run must then be named again.
    QProcess* startSync(const QStringList& args = {"--dry-run"}, const QByteArray& input = {}) {
        auto* process = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Points configuration and state into the temporary directory and drops an inherited
        // pairing code, so the run does not depend on the user's own setup.
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        env.insert("XDG_STATE_HOME", dir.filePath("state"));
        env.remove("LUP_PAIRING_CODE");
        // Applied after the defaults, so a test can override them; a name also in removedEnv ends
        // up removed.
        for (const QString& name : extraEnv.keys())
            env.insert(name, extraEnv.value(name));
        for (const QString& name : removedEnv)
            env.remove(name);
        process->setProcessEnvironment(env);
        process->start(QStringLiteral(LUP_SEND_BIN), QStringList{"sync"} + args);
        process->write(input);
        // Ends standard input once the buffered input is written; a child reading to the end would
        // otherwise wait until the timeout.
        process->closeWriteChannel();
        return process;
    }

    // Takes ownership of the process. The time is measured from this call, not from startSync.
    SyncRun finish(QProcess* process, int timeoutMs = 60'000) {
        std::unique_ptr<QProcess> owned(process);
        SyncRun run;
        QElapsedTimer clock;
        clock.start();
        if (!process->waitForFinished(timeoutMs)) {
            process->kill();
            process->waitForFinished();
            ADD_FAILURE() << "lup-send sync did not finish within " << timeoutMs / 1000 << " s";
        }
        run.exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
        run.err = QString::fromUtf8(process->readAllStandardError());
        run.out = QString::fromUtf8(process->readAllStandardOutput());
        run.ms = clock.elapsed();
        return run;
    }

    SyncRun sync(const QStringList& args = {"--dry-run"}, int timeoutMs = 60'000) {
        return finish(startSync(args), timeoutMs);
    }

    // A self-signed certificate for 127.0.0.1 and 127.0.0.2; returns its fingerprint as openssl prints it.
    QString makeCertificate() {
        // Writes key.pem and cert.pem into the test directory, the key without a passphrase. The
        // returned line still has openssl's label before the "=".
        QProcess openssl;
        openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", dir.filePath("key.pem"),
                                  "-out", dir.filePath("cert.pem"), "-days", "2", "-subj", "/CN=localhost", "-addext",
                                  "subjectAltName=IP:127.0.0.1,IP:127.0.0.2"});
        EXPECT_TRUE(openssl.waitForFinished(60'000) && openssl.exitCode() == 0);
        openssl.start("openssl", {"x509", "-noout", "-fingerprint", "-sha256", "-in", dir.filePath("cert.pem")});
        EXPECT_TRUE(openssl.waitForFinished(10'000));
        return QString::fromLatin1(openssl.readAllStandardOutput()).trimmed();
    }

    QTemporaryDir dir;
    // Both are read when startSync runs, so set them before it.
    QProcessEnvironment extraEnv;
    QStringList removedEnv;
};

} // namespace lup::test
