// The fixture of the lup-send tests: lup-send as a subprocess against the real endpoint over loopback,
// the endpoint wired to the list import over a database file, and for lup-send sync a real CardDAV
// server (radicale).
#pragma once

#include "companion/link/Bonds.h"
#include "companion/link/Discovery.h"
#include "companion/desktop/Endpoint.h"
#include "companion/desktop/ListImport.h"
#include "storage/Connection.h"
#include "storage/FirstStart.h"
#include "storage/MessageService.h"
#include "storage/TDbFunctions.h"
#include "storage/Table.h"
#include "support/RadicaleServer.h"
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkDatagram>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>
#include <gtest/gtest.h>
#include <memory>

namespace lup::test {

// The endpoint's pairing password and the code handed to lup-send are both this value, so pairing
// succeeds by default.
inline constexpr const char* kCode = "482915";

inline void ensureApplication() {
    if (!QCoreApplication::instance()) {
        // QCoreApplication keeps referring to argc and argv for as long as it lives, so they must
        // be static.
        static int argc = 1;
        static char name[] = "test_lupsend";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv); // lives for the whole test program
    }
}

// Takes the place of the desktop shell: it counts balloons, ignores tray hints and supplies a
// fixed Message8 text.
class RecordingHost : public companion::ReceiptHost {
public:
    void showReceiptBalloon(const QString&, const QString&) override { ++balloons; }
    void setTrayHint(const QString&) override {}
    QString currentMessage8() override { return QStringLiteral("Liste empfangen"); }
    int balloons = 0;
};

// A message box would mean an error in the database functions' work, so each one fails the test
// without stopping it.
class NoBoxes : public storage::MessageService {
public:
    void ShowMessage(const QString& text) override { ADD_FAILURE() << "message box: " << text.toStdString(); }
};

struct SendResult {
    // Stays -1 when lup-send was killed after the time limit or crashed.
    int exitCode = -1;
    QString err;
    QString out;
};

class LupSendTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("lup.db");
        storage::ensureDatabase(path, "DE");
        connection.Params.Database = path;
        connection.setConnected(true);
        tblBirthdays.TableName = "Birthdays";
        tblBirthdays.IndexFieldNames = "_id";
        // Counts how often the table is opened. SetUp's own two openings are taken out by the
        // reset to 0 below, so a test sees only those that follow.
        tblBirthdays.AfterOpen = [this](storage::Table&) { ++scans; };
        tblBirthdays.Open();
        dbFunctions.dbInsert("Birthdays", {"Name", "Birthday", "NoYear"}, {"Old", "01.01.1950", "0"},
                             {storage::ftString, storage::ftString, storage::ftInteger});
        tblBirthdays.Close();
        // The cursor holds a copy of the rows from its first opening, so only opening it again
        // brings in the row just inserted.
        tblBirthdays.Open();
        scans = 0;

        companion::EndpointConfig config;
        config.pairingPassword = kCode;
        // Port 0 lets the system choose a free port; the real number is known from tcpPort() only
        // after start.
        config.tcpPort = 0;
        config.discoveryPort = 0;
        config.dateFormat = "d.m.y";
        config.tcpAddress = QHostAddress::LocalHost;
        // Runs after the defaults and before the endpoint is built, so a derived fixture can
        // override settings and set stamps.
        configure(config);
        endpoint = std::make_unique<companion::Endpoint>(config);
        // What the shell does: import, answer the companion, then show the messages.
        endpoint->OnResourceReceived = [this](const companion::Resource& resource, auto sendReply) {
            const companion::ImportOutcome outcome =
                companion::receiveBirthdayList(resource, host, connection, tblBirthdays, dbFunctions, {}, stamps.get());
            // The reply goes out before the messages are recorded, so lup-send may finish on it
            // while the test still gets the messages from this same call.
            sendReply(outcome.reply);
            messages += outcome.messages;
        };
        endpoint->start();
    }

    // Runs lup-send with these arguments and standard input while this thread serves the endpoint.
    SendResult lupSend(const QStringList& args, const QByteArray& input = {}, const QString& envCode = {}) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A pairing code set in the environment of the test run must not reach lup-send; only
        // envCode or extraEnv may supply one.
        env.remove("LUP_PAIRING_CODE");
        env.insert("XDG_CONFIG_HOME", dir.filePath("config")); // bonds of this test only
        if (!envCode.isEmpty()) env.insert("LUP_PAIRING_CODE", envCode);
        // Applied last, so these entries win over the ones set above.
        for (const QString& name : extraEnv.keys())
            env.insert(name, extraEnv.value(name));
        process.setProcessEnvironment(env);
        // The endpoint lives in this thread, so a blocking wait for the process would keep it from
        // answering. The event loop serves both until one of the three signals below ends it.
        QEventLoop loop;
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        // A process that fails to start never emits finished; without this the loop would run
        // until the timer.
        QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
        QTimer::singleShot(30'000, &loop, &QEventLoop::quit);
        process.start(QStringLiteral(LUP_SEND_BIN), args);
        process.write(input);
        // Gives lup-send the end of its input; a read to the end would otherwise wait forever.
        process.closeWriteChannel();
        loop.exec();
        SendResult run;
        if (process.state() != QProcess::NotRunning) {
            // The process must have ended before its QProcess object is destroyed on return.
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "lup-send did not finish";
            return run;
        }
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.err = QString::fromUtf8(process.readAllStandardError());
        run.out = QString::fromUtf8(process.readAllStandardOutput());
        return run;
    }

    // Call only after SetUp has started the endpoint, since the port is read from it.
    QStringList hostArgs() const {
        return {"--host", QStringLiteral("127.0.0.1:%1").arg(endpoint->tcpPort()), "--code", kCode};
    }

    // Reads the database through a cursor of its own, so the position of tblBirthdays and the
    // scans count stay as they are. Each row becomes "Name|Birthday|NoYear", in _id order.
    QStringList names() {
        QStringList out;
        storage::Table t(connection);
        t.TableName = "Birthdays";
        t.IndexFieldNames = "_id";
        t.Open();
        for (; !t.Eof(); t.Next())
            out << t.FieldByName("Name").AsString() + "|" + t.FieldByName("Birthday").AsString() + "|" +
                       t.FieldByName("NoYear").AsString();
        return out;
    }

    // An existing file is replaced. Folders in the name must exist already, since opening creates
    // none.
    QString writeFile(const QString& name, const QByteArray& content) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return f.fileName();
    }

    // Members are destroyed in reverse order: the endpoint, whose handler uses the table and the
    // connection, goes before them, and the folder with the database file goes last.
    QTemporaryDir dir;
    QString path;
    storage::Connection connection;
    storage::Table tblBirthdays{connection};
    NoBoxes noBoxes;
    storage::TDbFunctions dbFunctions{connection, noBoxes};
    RecordingHost host;
    QStringList messages;
    int scans = 0;
    std::unique_ptr<companion::Endpoint> endpoint;
    QProcessEnvironment extraEnv;
    std::shared_ptr<companion::ListStampFile> stamps; // what the desktop last applied; none: not kept

    virtual void configure(companion::EndpointConfig&) {}
};

// What names() returns right after SetUp, so a test can show that a refused list changed nothing.
inline const QStringList kOld{"Old|01.01.1950|0"};
inline const QStringList kAlphaBeta{"Alpha|24.12.1980|0", "Beta|01.02.2001|1"};

// lup-send sync against a real CardDAV server (radicale) and the real endpoint: what --dry-run shows,
// that only a changed list is sent, and the exit status of each failure.
class LupSendSyncTest : public LupSendTest {
protected:
    void SetUp() override {
        // Must come first: it creates the endpoint, whose port goes into the profile written
        // below.
        LupSendTest::SetUp();
        server.addBook("family", "Family", LUP_TEST_DATA_DIR "/carddav/family");
        server.addBook("work", "Work", LUP_TEST_DATA_DIR "/carddav/work");
        server.start();
        ASSERT_TRUE(QDir().mkpath(dir.filePath("config/lup-send")));
        writeFile("anna.pass", QByteArray(test::RadicaleServer::kPassword) + "\n");
        QFile::setPermissions(dir.filePath("anna.pass"), QFile::ReadOwner | QFile::WriteOwner);
        extraEnv.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        // Together with the config folder this keeps what lup-send stores inside the test's
        // temporary folder.
        extraEnv.insert("XDG_STATE_HOME", dir.filePath("state"));
        writeProfile(server.url("/"), "file:" + dir.filePath("anna.pass"));
    }

    // Replaces the whole profile, so a test can call it again with a wrong source, password or
    // desktop. An empty desktop means the running endpoint.
    void writeProfile(const QString& source, const QString& password, const QString& desktop = {}) {
        writeFile("config/lup-send/sync.conf",
                  QStringLiteral("# the address book of the family\n[home]\nsource = %1\nuser = anna\npassword = %2\n"
                                 "desktop = %3\ndate-format = d.m.y\ncode = env:LUP_PAIRING_CODE\n")
                      .arg(source, password,
                           desktop.isEmpty() ? QStringLiteral("127.0.0.1:%1").arg(endpoint->tcpPort()) : desktop)
                      .toUtf8());
    }

    // The code travels in LUP_PAIRING_CODE, which the profile names. An empty code leaves the
    // variable unset, as in an unattended run that relies on the bond.
    SendResult sync(const QStringList& args = {}, const QString& code = kCode) {
        return lupSend(QStringList{"sync"} + args, {}, code);
    }

    // The desktop keeps bonds, so that a sync runs unattended after the first, and states what it last
    // applied, as lupWin does.
    void configure(companion::EndpointConfig& config) override {
        config.bonds = std::make_shared<companion::DesktopBondStore>(dir.filePath("companions.json"));
        config.desktopId = config.bonds->desktopId();
        config.desktopName = QStringLiteral("test@desk");
        // Set before the lambda copies the pointer. The import handler and the endpoint then share
        // one stamp file, so what an import records is what the endpoint states next.
        stamps = std::make_shared<companion::ListStampFile>(dir.filePath("last-list.json"));
        config.lastList = [stamps = stamps] { return stamps->load(); };
    }

    test::RadicaleServer server;
};

} // namespace lup::test
